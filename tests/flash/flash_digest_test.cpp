// MD5 digests of flash and images, the sector digest table, verification
// and the in-place update of one slot, against the simulated adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "digest_rewrite.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "flash_protection.h"
#include "flash_test_support.h"
#include "flash_verify.h"
#include "md5_digest.h"
#include "little_endian.h"
#include "rom_controller.h"
#include "sim_image_builder.h"
#include "sim_digest.h"
#include "user_sector_areas.h"
#include "user_sector_journal.h"
#include "session.h"

namespace cv {
namespace {

using flashtest::capture;
using flashtest::FlashTest;
using flashtest::Output;

std::string hex(const Md5Digest& digest) {
    std::string text;
    char byte[3];
    for (std::uint8_t b : digest) {
        std::snprintf(byte, sizeof byte, "%02X", b);
        text += byte;
    }
    return text;
}

// Digest of flash bytes as the rule hashes them, computed independently.
Md5Digest expected_digest(const std::uint8_t* flash, std::uint32_t address, std::uint32_t size) {
    // Copies the range, then replaces each 32-bit word with cvsim::digest_word of its flash
    // address and value, stored little-endian, and hashes the result. The loop steps by 4, so size
    // is taken as a multiple of 4. This path is independent of the code under test and serves as
    // the reference for the digest rule.
    std::vector<std::uint8_t> bytes(flash + address, flash + address + size);
    for (std::uint32_t a = address; a < address + size; a += 4) {
        std::uint32_t word = cvsim::load_le32(flash + a);
        cvsim::store_le32(bytes.data() + (a - address), cvsim::digest_word(a, word));
    }
    return md5_of(bytes.data(), bytes.size());
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector, which
// then fails whatever comparison it feeds.
std::vector<std::uint8_t> read_file(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(Md5ContextApi, WideAndAnsiEntriesGiveThePublishedDigest) {
    // Each API entry must hash input split over two add calls ("a", then "bc") to the same digest
    // as the single string "abc".
    for (Md5ContextApi api : {Md5ContextApi::wide, Md5ContextApi::ansi}) {
        Md5Computation hash(api);
        hash.add("a", 1);
        hash.add("bc", 2);
        EXPECT_EQ(hex(hash.finish()), "900150983CD24FB0D6963F7D28E17F72");
    }
}

// ---- md5_flash --------------------------------------------------------------

TEST_F(FlashTest, Md5FlashOfASectorReadsExactlyItsWordsUnderOneLock) {
    // A whole sector takes exactly kWordsPerSector word reads under a single lock grant, and the
    // lock is released afterwards.
    Md5Digest digest{};
    ASSERT_EQ(md5_flash(session_, sector_base(5), kSectorSize, digest), 0);
    EXPECT_EQ(digest, md5_of(board().flash_data() + sector_base(5), kSectorSize));
    EXPECT_EQ(board().flash_stats.word_reads, kWordsPerSector);
    EXPECT_EQ(board().flash_stats.reads_without_lock, 0u);
    EXPECT_EQ(board().flash_lock.grants, 1u);
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FlashTest, Md5FlashOfSixBytesReadsTwoWordsAndHashesSixBytes) {
    // Tracing is switched on so the addresses of the word reads can be checked below.
    rig().set_trace(true);
    Md5Digest digest{};
    // Six bytes need two words: the full word at 0x100000 and the word at 0x100004, of which only
    // the first two bytes enter the hash.
    ASSERT_EQ(md5_flash(session_, 0x100000, 6, digest), 0);
    EXPECT_EQ(digest, md5_of(board().flash_data() + 0x100000, 6));
    EXPECT_EQ(board().flash_stats.word_reads, 2u);
    EXPECT_EQ(board().flash_lock.grants, 2u);  // the partial word under a lock of its own
    std::vector<std::uint32_t> read_addresses;
    // Keeps only trace entries of command 50, which must carry exactly the two word addresses
    // 0x100000 and 0x100004.
    for (const cvsim::TraceEntry& entry : rig().trace())
        if (entry.command == 50) read_addresses.push_back(entry.address);
    EXPECT_EQ(read_addresses, (std::vector<std::uint32_t>{0x100000, 0x100004}));
}

TEST_F(FlashTest, Md5FlashFailures) {
    // A non-zero digest that every failing call below must leave unchanged.
    const Md5Digest untouched = {1, 2, 3};
    Md5Digest digest = untouched;
    cvsim::FaultPlan plan;
    // With the lock never granted, md5_flash returns 12 before it reads any word.
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    EXPECT_EQ(md5_flash(session_, 0, kSectorSize, digest), 12);
    EXPECT_EQ(board().flash_stats.word_reads, 0u);

    plan = {};
    // A read failing in the middle of the sector makes md5_flash return -1. It still releases the
    // lock and does not store a partial digest.
    plan.fail_word_read(0x10100);
    arm(plan);
    EXPECT_EQ(md5_flash(session_, 0x10000, kSectorSize, digest), -1);
    EXPECT_FALSE(board().flash_lock.held_by_host);
    EXPECT_EQ(digest, untouched);

    plan = {};
    // The same holds when the failing read is the trailing partial word of a six-byte request.
    plan.fail_word_read(0x10004);
    arm(plan);
    EXPECT_EQ(md5_flash(session_, 0x10000, 6, digest), -1);  // the partial word
    EXPECT_FALSE(board().flash_lock.held_by_host);
    EXPECT_EQ(digest, untouched);
}

TEST_F(FlashTest, ConsoleVariantHashesOneSectorWhateverTheSize) {
    Md5Digest digest{};
    // With DigestVariant::console the size of 6 is ignored, and the digest is a plain MD5 of all
    // of sector 3.
    ASSERT_EQ(md5_flash(session_, sector_base(3), 6, digest, DigestVariant::console), 0);
    EXPECT_EQ(digest, md5_of(board().flash_data() + sector_base(3), kSectorSize));
    EXPECT_EQ(board().flash_stats.word_reads, kWordsPerSector);
}

// ---- exclusion rule ---------------------------------------------------------

struct ExclusionCase {
    const char* name;
    std::uint32_t address;
    // Whether inverting the word at address must change the digest of sector 62.
    bool changes_digest;
};

class DigestExclusionTest : public FlashTest, public testing::WithParamInterface<ExclusionCase> {};

TEST_P(DigestExclusionTest, OnlySlot62AndTwoUserWordsAreExcluded) {
    // Each case inverts every bit of one word and hashes sector 62 before and after. An excluded
    // word shows as an unchanged digest. Slot 62 spans 0x3E83E0 to 0x3E83EF, so its first and last
    // words are excluded, while the neighbouring words 0x3E83DC and 0x3E83F0 are hashed.
    const ExclusionCase& c = GetParam();
    Md5Digest before{}, after{};
    ASSERT_EQ(md5_flash(session_, kUserSectorAddress, kSectorSize, before), 0);
    board().poke_flash_word(c.address, ~board().peek_flash_word(c.address));
    ASSERT_EQ(md5_flash(session_, kUserSectorAddress, kSectorSize, after), 0);
    EXPECT_EQ(before != after, c.changes_digest);

    // The image path follows the same rule.
    Md5Digest image_digest{};
    // The return value is discarded; only the digest that md5_image_sector fills is compared.
    static_cast<void>(md5_image_sector(board().flash_data(), kUserSectorAddress, image_digest));
    EXPECT_EQ(image_digest, after);
    // Both paths must also agree with expected_digest, which applies the rule word by word outside
    // the code under test.
    EXPECT_EQ(after, expected_digest(board().flash_data(), kUserSectorAddress, kSectorSize));
}

// The case name becomes the test name suffix. The cases just beside each excluded word check that
// the exclusion reaches no further.
INSTANTIATE_TEST_SUITE_P(
    Words, DigestExclusionTest,
    testing::Values(ExclusionCase{"Slot62First", 0x3E83E0, false}, ExclusionCase{"Slot62Last", 0x3E83EC, false},
                    ExclusionCase{"UserWord410", 0x3E8410, false}, ExclusionCase{"UserWord414", 0x3E8414, false},
                    ExclusionCase{"Slot61Last", 0x3E83DC, true}, ExclusionCase{"Slot63First", 0x3E83F0, true},
                    ExclusionCase{"UserWord40C", 0x3E840C, true}, ExclusionCase{"MacSlot", 0x3E8418, true},
                    ExclusionCase{"Reserved", kReservedAddress, true},
                    ExclusionCase{"UnusedTail", 0x3EFFFC, true}),
    [](const testing::TestParamInfo<ExclusionCase>& info) { return std::string(info.param.name); });

// ---- stored slots -----------------------------------------------------------

TEST_F(FlashTest, ReadSectorDigestReturnsTheSlotBytesReversed) {
    Md5Digest stored{};
    // The slot of sector 7 must equal both the independently computed digest of the sector and the
    // simulator's own stored value.
    ASSERT_EQ(read_sector_digest(session_, digest_slot_address(7), stored), 0);
    EXPECT_EQ(stored, expected_digest(board().flash_data(), sector_base(7), kSectorSize));
    EXPECT_EQ(stored, cvsim::stored_digest(board().flash_data(), 7));
    EXPECT_FALSE(board().flash_lock.held_by_host);

    std::uint8_t slot[16];
    // store_digest_slot writes the digest reversed, so slot byte k holds digest byte 15 - k and
    // slot byte 0 holds the digest's last byte.
    store_digest_slot(slot, stored);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(slot[k], stored[15 - k]);
}

TEST_F(FlashTest, ReadSectorDigestFailures) {
    Md5Digest stored{};
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    // Without the lock the slot read returns 12. A failure on the slot's second word, at offset 4,
    // gives -1 and still releases the lock.
    EXPECT_EQ(read_sector_digest(session_, digest_slot_address(7), stored), 12);
    plan = {};
    plan.fail_word_read(digest_slot_address(7) + 4);
    arm(plan);
    EXPECT_EQ(read_sector_digest(session_, digest_slot_address(7), stored), -1);
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST(PrintDigest, UpperCaseHexAndALineEnd) {
    // Includes bytes with a zero high nibble (0x00, 0x01, 0x0F) to check that each byte keeps its
    // leading zero.
    const Md5Digest digest = {0x00, 0x01, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54,
                              0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x0F, 0xF0, 0x7A};
    Session session;
    testing::internal::CaptureStdout();
    print_digest(session, digest);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0001ABCDEF1032547698BADCFE0FF07A\n");
}

// ---- verification -----------------------------------------------------------

TEST_F(FlashTest, VerifyFlashOfACleanBoardCountsUpAndEndsDone) {
    std::int32_t result = -1;
    // capture collects stdout and stderr of the call separately; the progress goes to stdout.
    const Output output = capture([&] { result = verify_flash(session_); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.err, "");
    // Sector n reports n * 100 / kSectorCount truncated, after a carriage return. With 64 sectors
    // this gives 1 for sector 1, 3 for sector 2 and 4 for sector 3, and the output starts with
    // sector 1's report.
    EXPECT_EQ(output.out.rfind("\r 001% \r 003% \r 004% ", 0), 0u) << output.out;
    // The end of the run: 60 → 93, 61 → 95, 62 → 96, 63 → 98, then 100% with DONE and a line end.
    EXPECT_NE(output.out.find("\r 093% \r 095% \r 096% \r 098% \r 100%  - DONE\n"), std::string::npos);
    EXPECT_EQ(flash_progress(session_).percent, 100);
    // One lock per sector, two for sector 61.
    EXPECT_EQ(board().flash_lock.grants, 2u * kSectorCount + 1);
    EXPECT_EQ(board().flash_stats.reads_without_lock, 0u);
}

TEST_F(FlashTest, VerifySectorReportsStoredThenComputedDigest) {
    // The stored digest is taken before the bit flip. The flip changes only content, so the stored
    // value stays as it was while the computed one changes.
    const Md5Digest stored = cvsim::stored_digest(board().flash_data(), 5);
    board().flip_flash_bit(sector_base(5) + 0x1234, 3);  // bit rot
    // For sector 5 the computed digest is the plain MD5 of its bytes.
    const Md5Digest computed = md5_of(board().flash_data() + sector_base(5), kSectorSize);
    std::int32_t result = 0;
    const Output output = capture([&] { result = verify_sector(session_, 5); });
    // A mismatch gives 13. The label goes to stderr, and both digests go to stdout as hex, the
    // stored one first.
    EXPECT_EQ(result, 13);
    EXPECT_EQ(output.err, "Error in MD5 of flash sector 5\n read      expected ");
    EXPECT_EQ(output.out, hex(stored) + "\n" + hex(computed) + "\n");
}

TEST_F(FlashTest, VerifyFlashReportsEveryBadSectorAndGoesOn) {
    board().flip_flash_bit(sector_base(5) + 8, 0);
    // A stored slot that differs in its last digest byte only (slot byte 0).
    board().poke_flash_byte(digest_slot_address(40), board().flash_data()[digest_slot_address(40)] ^ 0x01);
    std::int32_t result = 0;
    const Output output = capture([&] { result = verify_flash(session_); });
    // verify_flash goes on after each mismatch, so all three sectors are reported in ascending
    // order and the result is 13. The progress still ends with DONE.
    EXPECT_EQ(result, 13);
    EXPECT_EQ(output.err,
              "Error in MD5 of flash sector 5\n read      expected  Error in MD5 of sector 5 of flash\n"
              "Error in MD5 of flash sector 40\n read      expected  Error in MD5 of sector 40 of flash\n"
              // The slot lies in sector 62, whose own digest covers it.
              "Error in MD5 of flash sector 62\n read      expected  Error in MD5 of sector 62 of flash\n");
    EXPECT_NE(output.out.find("\r 100%  - DONE\n"), std::string::npos);
}

TEST_F(FlashTest, VerifyFlashChecksAnyFirmwareChange) {
    // Sector 62's own digest covers the MAC slots.
    board().poke_flash_byte(0x3E8418, 0x5A);
    const Output output = capture([&] { EXPECT_EQ(verify_flash(session_), 13); });
    EXPECT_EQ(output.err.rfind("Error in MD5 of flash sector 62\n", 0), 0u) << output.err;
}

TEST_F(FlashTest, Sector61IsSkippedWhileItsFirstWordIsZero) {
    // A zero first word marks sector 61 as unused, so verify_flash skips its hash. The changed
    // word at +0x100 therefore goes unnoticed.
    board().poke_flash_word(kOptionalSectorAddress, 0);  // no longer matches its slot
    board().poke_flash_word(kOptionalSectorAddress + 0x100, 0x11111111);
    std::int32_t result = -1;
    const Output output = capture([&] { result = verify_flash(session_); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.err, "");
    // The missing 95% is the report sector 61 would give (61 * 100 / 64 = 95).
    EXPECT_NE(output.out.find("\r 093% \r 096% "), std::string::npos);  // no report for 61 (95%)
    // Worked count: 63 hashed sectors of kWordsPerSector words each, 4 words for each of their 63
    // stored slots, and 1 read of sector 61's first word.
    EXPECT_EQ(board().flash_stats.word_reads, 63u * kWordsPerSector + 4 * 63 + 1);
}

TEST_F(FlashTest, Sector61WithANonZeroFirstWordIsChecked) {
    // The first word stays non-zero, so sector 61 is hashed and its changed content fails.
    board().poke_flash_word(kOptionalSectorAddress + 0x100, 0x11111111);
    std::int32_t result = 0;
    const Output output = capture([&] { result = verify_flash(session_); });
    EXPECT_EQ(result, 13);
    EXPECT_NE(output.err.find(" Error in MD5 of sector 61 of flash\n"), std::string::npos);
}

TEST_F(FlashTest, Sector61IsCheckedWhenItsFirstWordCannotBeRead) {
    board().poke_flash_word(kOptionalSectorAddress, 0);
    cvsim::FaultPlan plan;
    // One failed read of sector 61's first word. The sector is then treated as in use rather than
    // skipped, which exposes the zeroed word as a mismatch.
    plan.fail_transport(50, kOptionalSectorAddress, kOptionalSectorAddress).times = 1;
    arm(plan);
    std::int32_t result = 0;
    const Output output = capture([&] { result = verify_flash(session_); });
    EXPECT_EQ(result, 13);  // checked, and its content no longer matches
    // The failed read prints its own message first, so sector 61's report is the first error on
    // stderr.
    EXPECT_EQ(output.err.rfind("rom_fast_read failed\nError in MD5 of flash sector 61\n", 0), 0u) << output.err;
    EXPECT_NE(output.out.find("IO CONTROL FAILED = 0x1f \n"), std::string::npos);
}

TEST_F(FlashTest, ConsoleVariantVerifiesWithoutProgress) {
    // The console variant prints nothing on success and leaves the progress value at 0.
    Output output = capture([&] { EXPECT_EQ(verify_flash(session_, DigestVariant::console), 0); });
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_EQ(flash_progress(session_).percent, 0);

    board().flip_flash_bit(sector_base(9), 7);
    // Even with a mismatch it prints no carriage-return progress and no DONE, only the error
    // label.
    output = capture([&] { EXPECT_EQ(verify_flash(session_, DigestVariant::console), 13); });
    EXPECT_EQ(output.out.find('\r'), std::string::npos);
    EXPECT_EQ(output.out.find("DONE"), std::string::npos);
    EXPECT_NE(output.err.find(" Error in MD5 of sector 9 of flash\n"), std::string::npos);
}

// Both the computation and the slot read fail: two zero digests must not
// pass for a verified sector.
TEST_F(FlashTest, LockLostDuringVerificationShowsAsAMismatch) {
    // With the lock never granted, both md5_flash and the slot read fail, and each digest stays
    // all zero.
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    std::int32_t result = 0;
    const Output output = capture([&] { result = verify_sector(session_, 0); });
    EXPECT_EQ(result, 13);
    // Both digests print as 32 zeros, yet the result is 13: equal zero digests are not counted as
    // a match.
    EXPECT_EQ(output.out, std::string(32, '0') + "\n" + std::string(32, '0') + "\n");
}

// ---- digest table of an image ----------------------------------------------

TEST_F(FlashTest, BuildDigestTableMatchesTheBoardsTableAndReportsAllButSector62) {
    // Works on a copy of the whole flash. It keeps the table, zeroes it in the copy, rebuilds it,
    // and expects the same bytes back.
    std::vector<std::uint8_t> image(board().flash_data(), board().flash_data() + kFlashSize);
    const std::vector<std::uint8_t> table(image.begin() + kDigestTableAddress,
                                          image.begin() + kDigestTableAddress + kDigestTableSize);
    std::fill(image.begin() + kDigestTableAddress, image.begin() + kDigestTableAddress + kDigestTableSize, 0);
    std::int32_t result = -1;
    const Output output = capture([&] { result = build_digest_table(session_, image.data()); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), image.begin() + kDigestTableAddress));
    // The 96% report, which belongs to sector 62, is absent. The 93, 95 and 98 reports come from
    // sectors 60, 61 and 63.
    EXPECT_NE(output.out.find("\r 093% \r 095% \r 098% \r 100%  - DONE\n"), std::string::npos) << output.out;
    EXPECT_EQ(output.err, "");
}

TEST_F(FlashTest, ImageWithABuiltTableVerifiesOnceWritten) {
    std::vector<std::uint8_t> image(board().flash_data(), board().flash_data() + kFlashSize);
    // Changes bytes 0x123400 to 0x1234FF, all in sector 18 (0x123400 / kSectorSize = 0x12 when
    // sectors are 0x10000 bytes), plus one MAC slot byte in sector 62.
    for (std::uint32_t a = 0x123400; a < 0x123500; ++a) image[a] = std::uint8_t(a * 7);
    image[0x3E8418] ^= 0xFF;  // a MAC slot byte: sector 62 changes too
    board().load_flash_image(image.data());
    // Loaded with the old table, the flash fails first at sector 18.
    const Output stale = capture([&] { EXPECT_EQ(verify_flash(session_), 13); });
    EXPECT_EQ(stale.err.rfind("Error in MD5 of flash sector 18\n", 0), 0u) << stale.err;

    // The table is rebuilt in the image buffer, not on the board, so the image is loaded again
    // before verifying. The build result is dropped, and only the later verification counts.
    capture([&] { static_cast<void>(build_digest_table(session_, image.data())); });
    board().load_flash_image(image.data());
    const Output output = capture([&] { EXPECT_EQ(verify_flash(session_), 0); });
    EXPECT_EQ(output.err, "");
}

// ---- the digest check of an image in memory -----------------------------------

// Sector 61 is checked only while its first word is not 0; every other
// sector always. A damaged slot fails its sector, and sector 62 too, which
// holds the table.
TEST(ImageDigestCheck, Sector61OnlyWhileInUse) {
    struct Case {
        const char* name;
        bool sector61_in_use;
        std::vector<std::uint32_t> damaged;  // bytes changed after the table was built
        // Sectors expected from image_digest_mismatches, in the order it returns them.
        std::vector<int> failing;
    };
    const Case cases[] = {
        {"in use, intact", true, {}, {}},
        {"in use, content damaged", true, {kOptionalSectorAddress + 0x100}, {61}},
        {"in use, its slot damaged", true, {digest_slot_address(61) + 2}, {61, 62}},
        {"not in use, intact", false, {}, {}},
        {"not in use, content damaged", false, {kOptionalSectorAddress + 0x100}, {}},
        {"not in use, its slot damaged", false, {digest_slot_address(61) + 2}, {62}},
        {"not in use, another slot damaged", false, {digest_slot_address(7)}, {7, 62}},
        {"in use, sectors 3 and 61 damaged", true, {sector_base(3) + 9, kOptionalSectorAddress + 9}, {3, 61}},
    };
    Session session;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        cvsim::ImageConfig config;
        // build_image zeroes sector 61's first word when the case wants it unused, and
        // optional_sector_in_use must agree with that.
        config.sector61_first_word_zero = !test.sector61_in_use;
        std::vector<std::uint8_t> image = cvsim::build_image(config);
        EXPECT_EQ(optional_sector_in_use(get_u32(image.data(), kOptionalSectorAddress)), test.sector61_in_use);
        // Each damaged byte has bit 6 flipped after the table was built, so the table still
        // describes the intact image.
        for (std::uint32_t address : test.damaged) image[address] ^= 0x40;
        std::vector<int> failing;
        // Each mismatch carries the sector, its stored slot and its computed digest. Both digests
        // are checked against values computed outside the code under test.
        for (const SectorDigestMismatch& mismatch : image_digest_mismatches(image.data())) {
            failing.push_back(mismatch.sector);
            EXPECT_EQ(mismatch.stored, stored_image_digest(image.data(), mismatch.sector));
            EXPECT_EQ(hex(mismatch.computed), hex(expected_digest(image.data(), sector_base(mismatch.sector), kSectorSize)));
        }
        EXPECT_EQ(failing, test.failing);
        // verify_image_digests returns 13 if any sector fails and 0 otherwise, and names every
        // failing sector on stderr.
        const Output output = capture([&] { EXPECT_EQ(verify_image_digests(session, image.data()), failing.empty() ? 0 : 13); });
        for (int sector : failing)
            EXPECT_NE(output.err.find(" Error in MD5 of sector " + std::to_string(sector) + " of flash\n"),
                      std::string::npos);
    }
}

// ---- update_sector_digest ---------------------------------------------------

class UpdateDigestTest : public FlashTest {
protected:
    void SetUp() override {
        FlashTest::SetUp();
        // Sector 62 is unprotected first so the update can erase and write it.
        ASSERT_EQ(unprotect_flash(session_), 0);
        // Firmware-looking change in sector 0 and leftovers in the unused
        // part of sector 62, which the rewrite leaves erased.
        board().poke_flash_word(0x8000, 0x0BADF00D);
        board().poke_flash_word(0x3EA000, 0x12345678);
        // Snapshots of the three areas before any update; expected_sector62 is built from them.
        user_ = flash_bytes(kUserAreaAddress, kUserAreaSize);
        vpd_ = flash_bytes(kVpdAddress, kVpdSize);
        reserved_ = flash_bytes(kReservedAddress, kReservedSize);
        // The new digest for slot 0 is the plain MD5 of sector 0 after the change at 0x8000.
        new_digest_ = md5_of(board().flash_data(), kSectorSize);
    }

    // Sector 62 as the update should leave it.
    std::vector<std::uint8_t> expected_sector62() const {
        // Starts from an erased sector of 0xFF bytes, so anything outside the three areas, like
        // the word at 0x3EA000, is expected erased.
        std::vector<std::uint8_t> sector(kSectorSize, 0xFF);
        auto place = [&](std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
            std::copy(bytes.begin(), bytes.end(), sector.begin() + (address - kUserSectorAddress));
        };
        place(kUserAreaAddress, user_);
        place(kVpdAddress, vpd_);
        place(kReservedAddress, reserved_);
        // Only slot 0 is replaced, stored in the reversed byte order of store_digest_slot.
        store_digest_slot(sector.data() + (digest_slot_address(0) - kUserSectorAddress), new_digest_);
        // seal_user_sector_image runs last, after the slot has been placed.
        flashtest::seal_user_sector_image(sector);
        return sector;
    }

    std::vector<std::uint8_t> user_, vpd_, reserved_;
    Md5Digest new_digest_{};
};

TEST_F(UpdateDigestTest, RewritesSector62WithTheNewSlotAndKeepsTheBoardData) {
    rig().set_trace(true);
    std::int32_t result = -1;
    // A successful update of sector 0's slot prints nothing on either stream.
    const Output output = capture([&] { result = update_sector_digest(session_, 0); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.out + output.err, "");
    // Sector 62 must equal the prediction byte for byte, and no write may happen without the lock.
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), expected_sector62());
    EXPECT_EQ(board().flash_stats.writes_without_lock, 0u);
    EXPECT_FALSE(board().flash_lock.held_by_host);

    // The VPD is read first, then the user area, then the reserved area.
    std::vector<std::uint32_t> first_reads;  // first address of each run of word reads
    // Groups the traced word reads into runs of consecutive addresses (each 4 past the previous)
    // and records the first address of each run.
    std::uint32_t last = 0;
    for (const cvsim::TraceEntry& entry : rig().trace()) {
        if (entry.command != 50) continue;
        if (first_reads.empty() || entry.address != last + 4) first_reads.push_back(entry.address);
        last = entry.address;
    }
    ASSERT_GE(first_reads.size(), 4u);
    EXPECT_EQ(first_reads[0], kVpdAddress);
    EXPECT_EQ(first_reads[1], kUserAreaAddress);
    EXPECT_EQ(first_reads[2], kReservedAddress);
    // Then the sector whose digest is refreshed (the journal's tie may read
    // the board-information record in between).
    EXPECT_NE(std::find(first_reads.begin() + 3, first_reads.end(), 0u), first_reads.end());

    // Sector 62 last: after the other updates the whole flash verifies.
    board().poke_flash_word(sector_base(63) + 64, 0);
    EXPECT_EQ(update_sector_digest(session_, 63), 0);
    EXPECT_EQ(update_sector_digest(session_, 62), 0);
    EXPECT_EQ(capture([&] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
}

TEST_F(UpdateDigestTest, FailuresBeforeTheEraseLeaveSector62Alone) {
    const auto before = flash_bytes(kUserSectorAddress, kSectorSize);
    cvsim::FaultPlan plan;
    // Each failure comes before the erase: a VPD word read fails (-1), a sector 0 word fails
    // inside md5_flash (-1), the lock is never granted (9), and sector 64 is out of range (-1).
    plan.fail_word_read(kVpdAddress + 8);
    arm(plan);
    EXPECT_EQ(update_sector_digest(session_, 0), -1);

    plan = {};
    plan.fail_word_read(0x4000);
    arm(plan);
    EXPECT_EQ(update_sector_digest(session_, 0), -1);  // md5_flash

    plan = {};
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    EXPECT_EQ(update_sector_digest(session_, 0), 9);

    rig().disarm();
    EXPECT_EQ(update_sector_digest(session_, 64), -1);
    // After all four, sector 62 is unchanged byte for byte and the lock is free.
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), before);
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

// Sector 62 must match its own digest before it is rewritten: a damaged
// one is left for the operator, one that holds more than the three areas
// (hashed whole from the flash) is not taken for a damaged one.
TEST_F(UpdateDigestTest, Sector62ThatDoesNotMatchItsDigestIsLeftAlone) {
    // One flipped bit in a reserved-area word breaks sector 62's match with its own slot. The
    // update returns 16, writes nothing and leaves no journal.
    board().poke_flash_word(kReservedAddress + 0x40, board().peek_flash_word(kReservedAddress + 0x40) ^ 0x10);
    const auto before = flash_bytes(kUserSectorAddress, kSectorSize);
    const Output output = capture([&] { EXPECT_EQ(update_sector_digest(session_, 0), 16); });
    EXPECT_EQ(output.err, "Sector 62 does not match its own digest and no journal in " +
                              std::filesystem::current_path().string() +
                              " completes it; the flash is left as it is (journalapply writes this board's journal "
                              "from the folder it was left in)\n");
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), before);
    EXPECT_TRUE(list_user_sector_journals(session_).empty());

    // Once sealed, sector 62 matches its digest with the leftover word included. The update then
    // proceeds, and updating 62 afterwards lets the whole flash verify.
    flashtest::seal_user_sector(board());  // the leftover at 0x3EA000 now counts in the digest
    EXPECT_EQ(update_sector_digest(session_, 0), 0);
    EXPECT_EQ(update_sector_digest(session_, 62), 0);
    EXPECT_EQ(capture([&] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
}

TEST_F(UpdateDigestTest, EraseThatNeverCompletesGivesSeven) {
    const auto before = flash_bytes(kUserSectorAddress, kSectorSize);
    cvsim::FaultPlan plan;
    // The erase of sector 62 never completes. The result is 7, the erase-wait message goes to
    // stdout, and the sector is unchanged.
    plan.board_faults.sector_erase_hangs = 1;
    arm(plan);
    std::int32_t result = 0;
    const Output output = capture([&] { result = update_sector_digest(session_, 0); });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(output.out, "\nRom Erase Sector wait failed!!!\n");
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), before);
}

TEST_F(UpdateDigestTest, LockLostAfterTheEraseSavesARecoveryFile) {
    // Another agent takes the flash lock for good once sector 62 is erased.
    bool erased = false;
    // The write hook notes when the sector-erase instruction reaches the ROM controller. From then
    // on the read hook answers every acquire read with 0, which the lock code never takes as a
    // grant.
    set_write_hook([&erased](std::uint32_t address, std::uint32_t value) {
        if (address == kRomInstructionRegister && value == kFlashSectorErase) erased = true;
    });
    set_read_hook([&erased](std::uint32_t address, std::uint32_t& value) {
        if (address != kFlashLockAcquireRegister || !erased) return false;
        value = 0;
        return true;
    });
    std::int32_t result = 0;
    const Output output = capture([&] { result = update_sector_digest(session_, 0); });
    // The result is 14 and no word is written back. The recovery file holds exactly the sector the
    // update would have written.
    EXPECT_EQ(result, 14);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err,
              "Flash lock not available after erasing sector 62; user area, VPD and reserved area saved to "
              "sector62recovery.bin\n");
    EXPECT_EQ(read_file("sector62recovery.bin"), expected_sector62());
    EXPECT_EQ(board().flash_stats.word_writes, 0u);

    // A second failure keeps the first file.
    erased = false;
    const Output again = capture([&] { EXPECT_EQ(update_sector_digest(session_, 0), 14); });
    EXPECT_NE(again.err.find("saved to sector62recovery1.bin\n"), std::string::npos);
    EXPECT_EQ(read_file("sector62recovery.bin"), expected_sector62());
}

TEST_F(UpdateDigestTest, LockBusyForAWhileAfterTheEraseIsWaitedFor) {
    bool erased = false;
    std::uint32_t refusals = 0;
    set_write_hook([&erased](std::uint32_t address, std::uint32_t value) {
        if (address == kRomInstructionRegister && value == kFlashSectorErase) erased = true;
    });
    set_read_hook([&](std::uint32_t address, std::uint32_t& value) {
        // Refuses 3 * kFlashLockAttempts acquire reads after the erase, then lets reads through.
        // The update must still complete and write the expected sector.
        if (address != kFlashLockAcquireRegister || !erased || refusals >= 3 * kFlashLockAttempts) return false;
        ++refusals;
        value = 0;
        return true;
    });
    EXPECT_EQ(update_sector_digest(session_, 0), 0);
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), expected_sector62());
}

TEST_F(UpdateDigestTest, FailedWriteGoesOnWithTheOtherAreasAndSavesARecoveryFile) {
    cvsim::FaultPlan plan;
    // The write of the first MAC slot word fails. Writing of the user area stops there, while the
    // VPD and reserved area are still written.
    plan.fail_word_write(0x3E8418);  // first MAC slot word
    arm(plan);
    std::int32_t result = 0;
    const Output output = capture([&] { result = update_sector_digest(session_, 0); });
    EXPECT_EQ(result, 14);
    EXPECT_EQ(output.err,
              "Flash write failed after erasing sector 62; user area, VPD and reserved area saved to "
              "sector62recovery.bin\n");
    const auto expected = expected_sector62();
    EXPECT_EQ(read_file("sector62recovery.bin"), expected);
    // The user area stops at the failed word; VPD and reserved area are written.
    EXPECT_EQ(flash_bytes(kUserAreaAddress, 0x418),
              std::vector<std::uint8_t>(expected.begin() + 0x8000, expected.begin() + 0x8418));
    // The word after the failed one stays erased, so the user area write ended at the failure.
    EXPECT_EQ(board().peek_flash_word(0x3E841C), 0xFFFFFFFFu);
    EXPECT_EQ(flash_bytes(kVpdAddress, kVpdSize), vpd_);
    EXPECT_EQ(flash_bytes(kReservedAddress, kReservedSize), reserved_);
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

// ---- the journal of a sector 62 rewrite ------------------------------------

// The default rig's board on device 0: serial MX7A0001, port 0 00:0C:D7:00:10:01.
const std::string kJournal = "sector62journal_MX7A0001_000CD7001001.bin";
const std::string kAdopted =
    "Sector 62 was left unfinished by an interrupted rewrite; its areas are taken from " + kJournal + "\n";

TEST_F(UpdateDigestTest, AnUnfinishedRewriteIsCompletedFromItsJournal) {
    UserSectorBuffers areas;
    // Reads the three areas and writes their journal, as a rewrite would before erasing.
    ASSERT_EQ(read_user_sector_areas(session_, areas), 0);
    std::string journal;
    ASSERT_EQ(write_user_sector_journal(session_, areas, journal), 0);
    EXPECT_EQ(journal, kJournal);
    // Cut off after the user area was written back: VPD and reserved area erased.
    const std::vector<std::uint8_t> erased(kVpdSize + kReservedSize, 0xFF);
    // Erases the VPD and reserved area with one range starting at kVpdAddress, so the reserved
    // area follows the VPD in flash.
    board().poke_flash(kVpdAddress, erased.data(), erased.size());

    std::int32_t result = -2;
    // The update finds the journal, restores both areas from it, reports that on stderr, and
    // removes the journal once done.
    const Output output = capture([&] { result = update_sector_digest(session_, kUserSector); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.err, kAdopted);
    EXPECT_EQ(flash_bytes(kVpdAddress, kVpdSize), vpd_);
    EXPECT_EQ(flash_bytes(kReservedAddress, kReservedSize), reserved_);
    // Sector 62's own digest is that of the completed sector, not of the cut one.
    EXPECT_EQ(capture([&] { EXPECT_EQ(verify_sector(session_, kUserSector, DigestVariant::library), 0); }).err, "");
    EXPECT_FALSE(std::filesystem::exists(kJournal));
}

// The driver reports the word written, the chip never took it: only the
// read-back shows it, and the journal stays for the next rewrite.
TEST_F(UpdateDigestTest, SectorThatDoesNotReadBackAsWrittenKeepsItsJournal) {
    cvsim::FaultPlan plan;
    // The fault covers the four bytes of the word at kReservedAddress + 0x10.
    plan.driver_status(51, 0, kReservedAddress + 0x10, kReservedAddress + 0x13);
    arm(plan);
    std::int32_t result = 0;
    Output output = capture([&] { result = update_sector_digest(session_, 0); });
    EXPECT_EQ(result, 14);
    EXPECT_EQ(output.err,
              "Flash write failed after erasing sector 62; user area, VPD and reserved area saved to "
              "sector62recovery.bin\n");
    EXPECT_TRUE(std::filesystem::exists(kJournal));
    EXPECT_EQ(board().peek_flash_word(kReservedAddress + 0x10), 0xFFFFFFFFu);

    // With the fault gone, the next update adopts the kept journal, completes sector 62 as
    // predicted, and removes the journal.
    rig().disarm();
    output = capture([&] { result = update_sector_digest(session_, 0); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.err, kAdopted);
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), expected_sector62());
    EXPECT_FALSE(std::filesystem::exists(kJournal));
}

TEST_F(UpdateDigestTest, SectorIsNotErasedWhenItsJournalCannotBeWritten) {
    const auto before = flash_bytes(kUserSectorAddress, kSectorSize);
    // A directory with the journal's name makes the journal write fail. The update returns 16
    // before any erase, so sector_erases stays 0.
    std::filesystem::create_directory(kJournal);
    std::int32_t result = 0;
    const Output output = capture([&] { result = update_sector_digest(session_, 0); });
    EXPECT_EQ(result, 16);
    EXPECT_EQ(output.err, "Cannot save sector 62 to " + kJournal + " in " + std::filesystem::current_path().string() +
                              " before erasing it\n");
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), before);
    EXPECT_EQ(board().flash().stats.sector_erases, 0u);
}

}  // namespace
}  // namespace cv
