// The sector 62 journal: its file format, the tie to its board, the rule by
// which a cut rewrite is completed from a journal (or left alone), and the
// flow that keeps a journal from before the flash changes to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "adapter_selection.h"
#include "digest_rewrite.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "flash_protection.h"
#include "flash_test_support.h"
#include "md5_digest.h"
#include "user_sector_adoption.h"
#include "user_sector_journal.h"
#include "user_sector_rewrite.h"
#include "user_sector_tie.h"
#include "session.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using flashtest::capture;
using flashtest::FlashTest;
using flashtest::Output;

std::vector<std::uint8_t> read_file(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Truncates the file first, so an existing journal is replaced entirely. The tests use this to
// plant or damage files.
void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies the parsed bytes into the MAC in the order the text lists them.
MacAddress mac_of(const char* text) {
    MacAddress mac{};
    cvsim::MacAddress parsed;
    cvsim::parse_mac(text, &parsed);
    std::copy(std::begin(parsed.bytes), std::end(parsed.bytes), mac.begin());
    return mac;
}

// ---- file format -------------------------------------------------------------

UserSectorJournal sample_journal() {
    UserSectorJournal journal;
    // Each word repeats its index in every byte (i = 2 gives 0x02020202), so a shifted or swapped
    // word would change the round trip.
    for (std::size_t i = 0; i < journal.areas.user.size(); ++i) journal.areas.user[i] = std::uint32_t(i * 0x01010101u);
    journal.areas.vpd.fill(0x82A5A5A5);
    journal.areas.reserved.fill(0x0BADCAFE);
    journal.tie.board_info.fill(0x3C);
    journal.tie.ports = {{0, mac_of("00:0C:D7:00:20:01")}, {1, mac_of("00:0C:D7:00:20:02")}};
    for (std::size_t i = 0; i < journal.basis.table_on_flash.size(); ++i)
        journal.basis.table_on_flash[i] = std::uint32_t(0x5A000000 + i);
    return journal;
}

// The present format without its basis, as version 2 wrote it.
std::vector<std::uint8_t> as_version_two(std::vector<std::uint8_t> journal) {
    // Keeps only the first 372 + kSectorSize bytes, sets byte 8 (the version) to 2, and appends a
    // fresh MD5 over what remains. The result is a format 2 journal whose checksum is valid.
    constexpr std::size_t kOlderBody = 372 + kSectorSize;
    journal.resize(kOlderBody);
    journal[8] = 2;
    Md5Computation md5;
    md5.add(journal.data(), journal.size());
    const Md5Digest digest = md5.finish();
    journal.insert(journal.end(), digest.begin(), digest.end());
    return journal;
}

TEST(JournalFormat, ARecordReadsBackAsWritten) {
    const UserSectorJournal written = sample_journal();
    UserSectorJournal read;
    // Areas are compared with == as a whole; the tie and the basis are compared field by field.
    ASSERT_EQ(decode_user_sector_journal(encode_user_sector_journal(written), read), JournalFormat::tied);
    EXPECT_TRUE(read.areas == written.areas);
    EXPECT_EQ(read.tie.board_info, written.tie.board_info);
    EXPECT_EQ(read.tie.ports, written.tie.ports);
    EXPECT_EQ(read.basis, written.basis);
}

TEST(JournalFormat, AnyChangedByteMakesItDamaged) {
    const std::vector<std::uint8_t> bytes = encode_user_sector_journal(sample_journal());
    UserSectorJournal read;
    // Magic, version, port count, a port, the board record, the sector, the
    // table, the checksum.
    for (std::size_t offset : {std::size_t(0), std::size_t(8), std::size_t(12), std::size_t(20), std::size_t(100),
                               std::size_t(40000), std::size_t(66000), bytes.size() - 1}) {
        std::vector<std::uint8_t> changed = bytes;
        changed[offset] ^= 0x01;
        EXPECT_EQ(decode_user_sector_journal(changed, read), JournalFormat::damaged) << "byte " << offset;
    }
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
    EXPECT_EQ(decode_user_sector_journal(cut, read), JournalFormat::damaged);
}

TEST(JournalFormat, AVersionTwoJournalIsReadAsAnOlderOne) {
    const UserSectorJournal written = sample_journal();
    const std::vector<std::uint8_t> older = as_version_two(encode_user_sector_journal(written));
    UserSectorJournal read;
    // The older format still decodes its areas and ports. The basis comes back
    // default-constructed, and format_refusal has text to give for it.
    ASSERT_EQ(decode_user_sector_journal(older, read), JournalFormat::older);
    EXPECT_TRUE(read.areas == written.areas);
    EXPECT_EQ(read.tie.ports, written.tie.ports);
    EXPECT_EQ(read.basis, FlashBasis{}) << "it recorded none";
    EXPECT_NE(format_refusal(JournalFormat::older), "");
    std::vector<std::uint8_t> damaged = older;
    // Flipping the last byte hits the appended checksum, so a format 2 journal is still checked,
    // not read as a bare image.
    damaged[older.size() - 1] ^= 0x01;
    EXPECT_EQ(decode_user_sector_journal(damaged, read), JournalFormat::damaged);
}

TEST(JournalFormat, ABareSectorImageIsUntied) {
    const UserSectorJournal journal = sample_journal();
    UserSectorJournal read;
    // A plain sector image carries no tie, so it decodes as untied with an empty port list.
    ASSERT_EQ(decode_user_sector_journal(user_sector_image(journal.areas), read), JournalFormat::untied);
    EXPECT_TRUE(read.areas == journal.areas);
    EXPECT_TRUE(read.tie.ports.empty());
}

// ---- the tie ------------------------------------------------------------------

UserSectorBuffers areas_of_device(Session& session, int device) {
    // Selects the device, reads its areas, then reselects device 0, so callers always continue on
    // device 0. The select results are ignored.
    static_cast<void>(select_adapter(session, device));
    UserSectorBuffers areas;
    EXPECT_EQ(read_user_sector_areas(session, areas), 0);
    static_cast<void>(select_adapter(session, 0));
    return areas;
}

// Writes the journal of `areas` through `device`; its name.
std::string journal_through(Session& session, int device, const UserSectorBuffers& areas) {
    static_cast<void>(select_adapter(session, device));
    std::string name;
    EXPECT_EQ(write_user_sector_journal(session, areas, name), 0);
    static_cast<void>(select_adapter(session, 0));
    return name;
}

// The default rig: a 10G Fiber board on device 0, both ports of a Twin 1G
// board on devices 1 and 2.
TEST_F(FlashTest, ATieNamesTheBoardsPortsWhicheverPortItIsReadThrough) {
    const UserSectorBuffers twin = areas_of_device(session_, 1);
    // The same board is written through each of its two ports. Both writes give one file name,
    // built from the board type and its first port's MAC, so the second write replaces the first.
    const std::string through_port0 = journal_through(session_, 1, twin);
    const std::string through_port1 = journal_through(session_, 2, twin);
    EXPECT_EQ(through_port0, "sector62journal_MT8B0002_000CD7002001.bin");
    EXPECT_EQ(through_port1, through_port0);

    UserSectorJournal journal;
    ASSERT_EQ(load_user_sector_journal(session_, through_port1, journal), JournalFormat::tied);
    // The journal from the write through device 2 lists port 1 before port 0. The
    // board-information record must equal the raw bytes at kBoardInfoAddress of device 1's flash.
    const std::vector<TiedPort> ports = {{1, mac_of("00:0C:D7:00:20:02")}, {0, mac_of("00:0C:D7:00:20:01")}};
    EXPECT_EQ(journal.tie.ports, ports) << "the 10G Fiber board's port is no port of this board";
    EXPECT_EQ(journal.tie.board_info, [] {
        BoardInfoRecord record{};
        const std::uint8_t* flash = cvsim::active_rig().board_of_device(1)->flash_data() + kBoardInfoAddress;
        std::copy(flash, flash + record.size(), record.begin());
        return record;
    }());
}

// Board A's sector 62 given the address board B's port reports: B's port is
// still no port of A's board.
TEST_F(FlashTest, ATieTakesNoOtherBoardsPortForTheAddressItReports) {
    use_rig(flashtest::two_fiber_rig());
    UserSectorBuffers areas = areas_of_device(session_, 0);
    const MacAddress other = mac_of("00:0C:D7:00:30:01");
    // The MAC slot stores the address with its last byte first (k = 0 writes other[5]). The tie
    // must still hold only device 0's own port.
    for (std::uint32_t k = 0; k < 6; ++k) set_area_byte(areas.user.data(), std::uint32_t(kUaMacSlots) + k, other[5 - k]);
    UserSectorJournal journal;
    ASSERT_EQ(load_user_sector_journal(session_, journal_through(session_, 0, areas), journal), JournalFormat::tied);
    EXPECT_EQ(journal.tie.ports, (std::vector<TiedPort>{{0, mac_of("00:0C:D7:00:10:01")}}));
}

// Device 1 reports port 1 right after the one-port board of device 0, but it
// is the second port of a Twin board whose first port did not open.
TEST_F(FlashTest, ATieEndsWithItsBoardTypesPorts) {
    cvsim::RigConfig config = cvsim::default_rig_config();
    // Only port 1 of the Twin board is kept, mapped to device 1, so that device follows device 0's
    // one-port board directly.
    cvsim::PortConfig second_port = config.boards[1].ports[1];
    second_port.device = 1;
    config.boards[1].ports = {second_port};
    std::string error;
    std::unique_ptr<cvsim::Rig> rig = cvsim::make_rig(config, &error);
    ASSERT_TRUE(rig) << error;
    use_rig(std::move(rig));
    UserSectorBuffers areas = areas_of_device(session_, 0);
    const MacAddress twin_port = mac_of("00:0C:D7:00:20:02");
    // Slot 1 is the second MAC slot. Writing the Twin's port there must still not add it to device
    // 0's tie.
    const std::uint32_t slot1 = std::uint32_t(kUaMacSlots + kUaMacSlotSize);
    for (std::uint32_t k = 0; k < 6; ++k) set_area_byte(areas.user.data(), slot1 + k, twin_port[5 - k]);
    UserSectorJournal journal;
    ASSERT_EQ(load_user_sector_journal(session_, journal_through(session_, 0, areas), journal), JournalFormat::tied);
    EXPECT_EQ(journal.tie.ports, (std::vector<TiedPort>{{0, mac_of("00:0C:D7:00:10:01")}}));
}

// ---- which journal completes a cut rewrite ---------------------------------------

// Two boards of one model (the same board-information record) on devices 0
// and 2; device 0's sector 62 is what the flow works on.
class AdoptionTest : public FlashTest {
protected:
    void SetUp() override {
        FlashTest::SetUp();
        use_rig(flashtest::two_fiber_rig());
        // Both boards' areas are captured before any test writes a journal or erases a sector.
        // They serve as the expected content afterwards.
        own_ = areas_of_device(session_, 0);
        other_ = areas_of_device(session_, flashtest::kSecondFiberDevice);
    }

    struct Outcome {
        AdoptionOutcome outcome;
        std::string err;
        UserSectorBuffers areas;
        std::vector<std::string> journals;
    };
    Outcome adopt() {
        Outcome result{};
        // The areas are read as the flash holds them now. The adoption may replace them with a
        // journal's areas; stderr is captured to compare the messages.
        EXPECT_EQ(read_user_sector_areas(session_, result.areas), 0);
        const Output output = capture([&] {
            const Adoption adoption = adopt_interrupted_rewrite(session_, result.areas);
            result.outcome = adoption.outcome;
            result.journals = adoption.journals;
        });
        result.err = output.err;
        return result;
    }
    std::string own_journal() { return journal_through(session_, 0, own_); }
    std::string other_journal() { return journal_through(session_, flashtest::kSecondFiberDevice, other_); }
    static std::string copy_as(const std::string& from, const std::string& to) {
        // copy_file with default options throws when the target exists, so each copy needs a fresh
        // name.
        fs::copy_file(from, to);
        return to;
    }
    static std::string folder() { return fs::current_path().string(); }
    static std::string none_beyond_doubt() {
        return "Sector 62 looks unfinished and no journal in " + folder() +
               " belongs to this board beyond doubt; the flash is left as it is (journalapply writes the one you "
               "choose)\n";
    }
    static std::string taken(const std::string& name) {
        return "Sector 62 was left unfinished by an interrupted rewrite; its areas are taken from " + name + "\n";
    }

    UserSectorBuffers own_;
    UserSectorBuffers other_;
};

// 00:0C:D7:00:30:01 is the port of the second fiber board, and 00:0C:D7:00:10:01 is the port of
// device 0.
const std::string kOtherBoardsPorts =
    "it was written for the board with port MAC addresses 00:0C:D7:00:30:01, not for this one (00:0C:D7:00:10:01)";

TEST_F(AdoptionTest, OnlyThisBoardsJournalCompletesAnErasedSector) {
    const std::string own = own_journal();
    const std::string other = other_journal();
    const std::vector<std::uint8_t> other_bytes = read_file(other);
    erase_user_sector(board());
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::adopted);
    EXPECT_EQ(result.err, taken(own));
    EXPECT_TRUE(result.areas == own_);
    EXPECT_EQ(result.journals, std::vector<std::string>{own});
    // Another board's journal is left byte for byte as it was.
    EXPECT_EQ(read_file(other), other_bytes);
}

TEST_F(AdoptionTest, AnotherBoardsJournalIsNotTakenForAnErasedSector) {
    const std::string other = other_journal();
    erase_user_sector(board());
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::undecided);
    EXPECT_EQ(result.err, "Journal " + other + " not taken: " + kOtherBoardsPorts + "\n" + none_beyond_doubt());
    // kUaSerialNumber is a byte offset, so it is divided by 4 to index the word array. 0xFFFFFFFF
    // is the erased value.
    EXPECT_EQ(result.areas.user[kUaSerialNumber / 4], 0xFFFFFFFFu) << "the areas stay as the flash holds them";
}

TEST_F(AdoptionTest, AJournalForAnotherBoardRecordIsNotTaken) {
    const std::string own = own_journal();
    erase_user_sector(board());
    // Changing one word of the record makes it differ from the record in the journal's tie, even
    // though the ports still match.
    board().poke_flash_word(kBoardInfoAddress + 4, 7);  // another board revision
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::undecided);
    EXPECT_EQ(result.err, "Journal " + own + " not taken: it was written for a board with another "
                          "board-information record\n" + none_beyond_doubt());
}

TEST_F(AdoptionTest, ABareCopyOfTheSectorIsNeverTakenOnItsOwn) {
    // A bare sector image under a journal-like name decodes as untied, and that alone is never
    // enough to take it.
    write_file("sector62journal_MX7A0001.bin", user_sector_image(own_));  // a journal from before the tie
    erase_user_sector(board());
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::undecided);
    EXPECT_EQ(result.err, "Journal sector62journal_MX7A0001.bin not taken: it is a bare copy of the sector that "
                          "does not say which board it is for\n" + none_beyond_doubt());
}

TEST_F(AdoptionTest, TwoJournalsOfThisBoardWithOtherContentAreBothLeft) {
    const std::string older = copy_as(own_journal(), "sector62journal_MX7A0001_older.bin");
    UserSectorBuffers changed = own_;
    // Flipping bits 16-23 of one reserved word gives a second journal of this board with other
    // content.
    changed.reserved[5] ^= 0x00FF0000;
    const std::string newer = journal_through(session_, 0, changed);
    erase_user_sector(board());
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::undecided);
    const char* why = " not taken: it fits this board, but so does a journal of other content\n";
    // The expected message names the journal carrying the board's ports before the _older copy,
    // then gives the count of fitting journals.
    EXPECT_EQ(result.err, "Journal " + newer + why + "Journal " + older + why + "Sector 62 looks unfinished and 2 "
                          "journals in " + folder() + " fit this board; the flash is left as it is (journalapply "
                          "writes the one you choose)\n");
}

TEST_F(AdoptionTest, CopiesOfOneJournalCountAsOne) {
    const std::string own = own_journal();
    const std::string copy = copy_as(own, "sector62journal_MX7A0001_copy.bin");
    erase_user_sector(board());
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::adopted);
    EXPECT_EQ(result.err, taken(own));
    // Identical content counts once, so the journal is taken. The message names the first file,
    // and the list keeps both copies.
    EXPECT_EQ(result.journals, (std::vector<std::string>{own, copy}));
}

TEST_F(AdoptionTest, DamagedJournalsAreNamedWhenNothingIsTaken) {
    const std::string other = other_journal();
    const std::string own = own_journal();
    std::vector<std::uint8_t> damaged = read_file(own);
    // Byte 500 is inside the record, so the checksum no longer matches and the file is reported as
    // damaged.
    damaged[500] ^= 0x10;
    write_file(own, damaged);
    erase_user_sector(board());
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::undecided);
    EXPECT_EQ(result.err, "Journal " + other + " not taken: " + kOtherBoardsPorts + "\nJournal " + own +
                              " not taken: it is damaged (wrong size or checksum)\n" + none_beyond_doubt());
}

// A sector that holds its data reaches no other board's journal: nothing
// is said about journals that are not this board's business.
TEST_F(AdoptionTest, AnIntactSectorIsLeftAloneQuietly) {
    other_journal();
    // A bare image of the other board is planted as well. With the sector intact, neither it nor
    // the other board's journal yields any message.
    write_file("sector62journal_MX7A0002.bin", user_sector_image(other_));
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::nothing_unfinished);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.areas == own_);
}

// Half written: the user area is back, VPD and reserved area still erased.
TEST_F(AdoptionTest, AHalfWrittenSectorIsCompletedFromThisBoardsJournal) {
    const std::string own = own_journal();
    other_journal();
    // The poke starts at kVpdAddress and spans kVpdSize + kReservedSize, so it covers the VPD and
    // the reserved area together.
    const std::vector<std::uint8_t> erased(kVpdSize + kReservedSize, 0xFF);
    board().poke_flash(kVpdAddress, erased.data(), erased.size());
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::adopted);
    EXPECT_EQ(result.err, taken(own));
    EXPECT_TRUE(result.areas == own_);
}

TEST_F(AdoptionTest, AnOlderJournalIsNotTakenOnItsOwn) {
    const std::string own = own_journal();
    // The board's own journal is turned into format 2 in place, so only its format keeps it from
    // being taken.
    write_file(own, as_version_two(read_file(own)));
    erase_user_sector(board());
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::undecided);
    EXPECT_EQ(result.err, "Journal " + own + " not taken: it is of the older format 2, which does not record the "
                          "firmware it was written for and may name another board's port\n" + none_beyond_doubt());
}

// What the flash outside sector 62 may have become since the journal was
// written, and whether the journal is still taken.
class AdoptionBasisTest : public AdoptionTest {
protected:
    // Other bytes in `sectors` of the flash.
    void rewrite_sectors(int first, int last, std::uint8_t seed) {
        std::vector<std::uint8_t> bytes(std::size_t(last - first + 1) * kSectorSize);
        // The pattern wraps in 8 bits (i = 1 with seed 0x3C gives 0x43). The flash is poked
        // directly, so it changes without any rewrite by the tool.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + seed);
        board().poke_flash(sector_base(first), bytes.data(), bytes.size());
    }
    // A boot-ROM write into sector 0 that keeps its board-information record.
    void rewrite_boot_rom(std::uint8_t seed) {
        // Fills sector 0 only up to kBoardInfoAddress, so the board-information record stays as it
        // was.
        std::vector<std::uint8_t> bytes(kBoardInfoAddress, seed);
        board().poke_flash(0, bytes.data(), bytes.size());
    }
    // `areas` with slot `sector` holding the sector's digest on the flash now.
    UserSectorBuffers with_slot_refreshed(UserSectorBuffers areas, int sector) {
        Md5Digest digest{};
        // Takes the MD5 of the sector as the flash holds it now and stores it in that sector's
        // slot, last byte first. The slot offset is taken relative to the user area. The copy
        // passed in is changed and returned.
        EXPECT_EQ(md5_flash(session_, sector_base(sector), kSectorSize, digest), 0);
        const std::uint32_t slot = digest_slot_address(sector) - kUserAreaAddress;
        for (std::uint32_t k = 0; k < 16; ++k) set_area_byte(areas.user.data(), slot + k, digest[15 - k]);
        return areas;
    }
};

// Sectors 1-60 change after the journal is written, so its recorded basis no longer matches the
// flash.
TEST_F(AdoptionBasisTest, AJournalFromBeforeAFirmwareUpdateIsNotTaken) {
    const std::string own = own_journal();
    rewrite_sectors(1, 60, 0x3C);
    erase_user_sector(board());
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::undecided);
    EXPECT_EQ(result.err, "Journal " + own + " not taken: it was written before the firmware on the board: it holds "
                          "firmware 3.4.120, and sectors 1-60 of the flash changed since\n" + none_beyond_doubt());
}

// The boot-ROM update writes sector 0 before sector 62 gets its digest: a
// rewrite cut in between is completed whether or not sector 0 was put back
// from its backup first. The boot-ROM sectors are no part of the firmware
// a journal is written for; a change of sector 1 is.
TEST_F(AdoptionBasisTest, ABootRomWriteNotYetInTheTableIsNoChange) {
    const std::vector<std::uint8_t> old_boot_rom = flash_bytes(0, kSectorSize);
    // Sector 0 changes before the journal is written, and the journal's table still holds the old
    // slot 0. The journal is taken with the new sector 0, with the old one put back, and with a
    // third content. Only a change in sector 1 makes the outcome undecided.
    rewrite_boot_rom(0x5E);
    const std::string own = own_journal();  // the version rewrite, old slot 0
    erase_user_sector(board());
    EXPECT_EQ(adopt().outcome, AdoptionOutcome::adopted);
    board().poke_flash(0, old_boot_rom.data(), old_boot_rom.size());
    EXPECT_EQ(adopt().outcome, AdoptionOutcome::adopted);
    rewrite_boot_rom(0x7A);
    EXPECT_EQ(adopt().outcome, AdoptionOutcome::adopted);
    rewrite_sectors(1, 1, 0x7A);
    const Outcome result = adopt();
    EXPECT_EQ(result.outcome, AdoptionOutcome::undecided);
    EXPECT_NE(result.err.find("and sector 1 of the flash changed since"), std::string::npos) << result.err;
}

// The digest refresh of sector 63 comes after that of sector 0: its journal
// was written with sector 0's new digest in the table, and the recovery
// may have put the old sector 0 back from "initbackup" first.
TEST_F(AdoptionBasisTest, ALaterRefreshTakesTheOldBootRomPutBack) {
    const std::vector<std::uint8_t> old_boot_rom = flash_bytes(0, kSectorSize);
    // The flash first gets sector 62 with slot 0 refreshed. The journal then refreshes
    // kBootCopySector on top of that, and finally the old sector 0 returns before the erase.
    rewrite_boot_rom(0x5E);
    const UserSectorBuffers refreshed = with_slot_refreshed(own_, 0);
    const std::vector<std::uint8_t> sector62 = user_sector_image(refreshed);  // as after the refresh of sector 0
    board().poke_flash(kUserSectorAddress, sector62.data(), sector62.size());
    const std::string own = journal_through(session_, 0, with_slot_refreshed(refreshed, kBootCopySector));
    board().poke_flash(0, old_boot_rom.data(), old_boot_rom.size());
    erase_user_sector(board());
    EXPECT_EQ(adopt().outcome, AdoptionOutcome::adopted);
}

TEST_F(AdoptionBasisTest, ARefreshedDigestKeepsTheOldSectorAllowed) {
    const std::vector<std::uint8_t> old_boot_rom = flash_bytes(0, kSectorSize);
    rewrite_boot_rom(0x5E);
    // The journal's slot 0 holds the digest of the new boot ROM; the old sector 0 is put back
    // afterwards.
    const std::string own = journal_through(session_, 0, with_slot_refreshed(own_, 0));  // the digest refresh of sector 0
    board().poke_flash(0, old_boot_rom.data(), old_boot_rom.size());           // sector 0 put back
    erase_user_sector(board());
    EXPECT_EQ(adopt().outcome, AdoptionOutcome::adopted);
}

// ---- the flow around rewrites --------------------------------------------------

class UserSectorFlowTest : public AdoptionTest {
protected:
    void SetUp() override {
        AdoptionTest::SetUp();
        // The flash is unprotected so the flows under test can erase and write it.
        ASSERT_EQ(unprotect_flash(session_), 0);
    }
};

TEST_F(UserSectorFlowTest, ATakenOverJournalIsRemovedOnceTheFlashHoldsIt) {
    // The journal is kept only under a copied name. Removing the original leaves the copy as the
    // board's only journal.
    const std::string own = copy_as(own_journal(), "sector62journal_MX7A0001_old.bin");
    fs::remove("sector62journal_MX7A0001_000CD7001001.bin");
    const std::string other = other_journal();
    erase_user_sector(board());
    const Output output = capture([&] { EXPECT_EQ(update_sector_digest(session_, kUserSector), 0); });
    EXPECT_EQ(output.err, taken(own));
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(other)) << "another board's journal is never removed";
    // After the flow, only the other board's journal remains in the folder.
    EXPECT_EQ(list_user_sector_journals(session_), std::vector<std::string>{other});
}

TEST_F(UserSectorFlowTest, AnUndecidedSectorIsNeitherErasedNorWritten) {
    const std::string other = other_journal();
    erase_user_sector(board());
    const std::vector<std::uint8_t> before = flash_bytes(0, kFlashSize);
    std::int32_t result = 0;
    const Output output = capture([&] { result = update_sector_digest(session_, 0); });
    EXPECT_EQ(result, 16);
    EXPECT_EQ(output.err, "Journal " + other + " not taken: " + kOtherBoardsPorts + "\n" + none_beyond_doubt());
    EXPECT_EQ(flash_bytes(0, kFlashSize), before);
    // The erase count proves no erase was issued, not even one that the later write happened to
    // restore.
    EXPECT_EQ(board().flash().stats.sector_erases, 0u);
    EXPECT_EQ(list_user_sector_journals(session_), std::vector<std::string>{other});
}

// The journal is written before the flash changes and stays over the
// flow's rewrites; the flow removes it once the sector holds it.
TEST_F(UserSectorFlowTest, AFlowKeepsItsJournalUntilItEnds) {
    const std::string own = "sector62journal_MX7A0001_000CD7001001.bin";
    {
        // begin writes the journal. Both rewrites run inside the scope, and the check after the
        // closing brace shows that ending the flow removes it.
        UserSectorFlow flow(session_);
        UserSectorBuffers areas;
        ASSERT_EQ(read_user_sector_areas(session_, areas), 0);
        ASSERT_EQ(flow.begin(areas), 0);
        EXPECT_TRUE(fs::exists(own)) << "written before anything changes";
        EXPECT_EQ(update_sector_digest(session_, 0), 0);
        EXPECT_EQ(update_sector_digest(session_, kUserSector), 0);
        EXPECT_TRUE(fs::exists(own)) << "kept between the flow's rewrites";
    }
    EXPECT_FALSE(fs::exists(own));
}

TEST_F(UserSectorFlowTest, AFlowInAFolderThatTakesNoFileStopsBeforeTheFlashChanges) {
    for (flashtest::Unwritable how : {flashtest::Unwritable::removed, flashtest::Unwritable::read_only}) {
        SCOPED_TRACE(how == flashtest::Unwritable::removed ? "removed" : "read-only");
        // The expected text names the removed folder as "the working directory" and the read-only
        // one by its path.
        if (!enter_unwritable_directory(how)) continue;  // root writes into a read-only folder
        const std::string folder = how == flashtest::Unwritable::removed ? "the working directory"
                                                                         : fs::current_path().string();
        const std::vector<std::uint8_t> before = flash_bytes(0, kFlashSize);
        std::int32_t result = 0;
        const Output output = capture([&] { result = update_sector_digest(session_, 0); });
        EXPECT_EQ(result, 16);
        EXPECT_EQ(output.err, "Cannot save sector 62 to sector62journal_MX7A0001_000CD7001001.bin in " + folder +
                                  " before erasing it\n");
        EXPECT_EQ(flash_bytes(0, kFlashSize), before);
        // Returns to the test folder, so the next kind and the teardown run in a folder that
        // exists and can be written.
        fs::current_path(test_directory());
    }
}

}  // namespace
}  // namespace cv
