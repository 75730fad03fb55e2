// ROM image files: naming, directory search, reading, the image check and
// the firmware-file version query, against the simulated adapter.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "adapter_selection.h"
#include "firmware_fixture.h"
#include "flash_layout.h"
#include "rom_image.h"
#include "session.h"

namespace cv {
namespace {

using fwtest::capture;
using fwtest::FirmwareTest;
using fwtest::Output;

namespace fs = std::filesystem;

// The one error line expected whenever the name lookup ends with 27; the 26 cases print nothing,
// so the parameterised test compares stderr against this text or against an empty string.
constexpr char kBadBoardType[] = "Bad Board Type - unknown rom image\n";

// Builds a path the way the code under test is expected to: the directory, one kPathSeparator,
// then the name. It is used to predict the paths that appear in messages about missing files.
std::string joined(const std::string& directory, const std::string& name) {
    return directory + kPathSeparator + name;
}

// The text printed when a candidate file is missing. It takes the ENOENT wording from strerror
// itself, so the expectation matches whatever the C library prints on this platform.
std::string not_found_line(const std::string& path) {
    return std::string(std::strerror(ENOENT)) + ":Failed to open " + path + "\n";
}

// ---- image names ------------------------------------------------------------

struct NameCase {
    // Becomes the gtest parameter name through the lambda passed to the instantiation, so each
    // label must be unique and a valid identifier.
    const char* label;
    std::uint32_t board_type;
    const char* serial;
    // 0 when an image is found, 26 when the board type is known but the serial letters match no
    // image, and 27 when the board type has no image at all.
    std::int32_t result;
    // The name expected afterwards; every failing case expects "unknown_romimage" rather than the
    // caller's previous value.
    const char* name;
};

class ImageNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ImageNameTest, ChoosesTheImageByBoardTypeAndSerialLetters) {
    const NameCase& c = GetParam();
    Session session;
    // Starts with a value no case expects, so each case shows that the lookup writes the name even
    // when it fails.
    std::string name = "left over";
    std::int32_t result = 0;
    const Output output = capture([&] { result = get_rom_image_name(session, c.board_type, c.serial, name); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(output.out, "");
    // Only the unknown-board-type result prints anything; a serial that matches no image fails
    // silently.
    EXPECT_EQ(output.err, c.result == 27 ? kBadBoardType : "");
}

// Per the rows: type 11 is chosen by its first two serial letters in either case ("MX", "M2" and
// "IF" each map to a different image, while "M5", "MF" and "IX" give 26). Type 15 accepts "zk" as
// well as "CK", and "AY" selects cable_b. Empty and one-character serials give 26. Type 12, 0, 16
// and the erased value 0xFFFFFFFF give 27.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageNameTest,
    testing::Values(NameCase{"Four1G", 10, "MG1A0042", 0, "four_romimage"},
                    NameCase{"Four1GLowerCase", 10, "mg1A0042", 0, "four_romimage"},
                    NameCase{"Four1GOtherSerial", 10, "MX1A0042", 26, "unknown_romimage"},
                    NameCase{"Fiber", 11, "MX7A0001", 0, "fiber_romimage"},
                    NameCase{"FiberLowerCase", 11, "mx7A0001", 0, "fiber_romimage"},
                    NameCase{"FiberB", 11, "M2000001", 0, "fiber_b_romimage"},
                    NameCase{"FiberA", 11, "IF000001", 0, "fiber_a_romimage"},
                    NameCase{"FiberALowerCase", 11, "if000001", 0, "fiber_a_romimage"},
                    NameCase{"FiberMWithOtherSecond", 11, "M5000001", 26, "unknown_romimage"},
                    NameCase{"FiberMF", 11, "MF000001", 26, "unknown_romimage"},
                    NameCase{"FiberIX", 11, "IX000001", 26, "unknown_romimage"},
                    NameCase{"FiberEmptySerial", 11, "", 26, "unknown_romimage"},
                    NameCase{"FiberOneCharacter", 11, "M", 26, "unknown_romimage"},
                    NameCase{"BladeA", 13, "MZ3C0007", 0, "bladea_romimage"},
                    NameCase{"BladeAWrongFirst", 13, "VZ3C0007", 26, "unknown_romimage"},
                    NameCase{"BladeB", 14, "VM4B0011", 0, "bladeb_romimage"},
                    NameCase{"BladeBLowerCase", 14, "vm4B0011", 0, "bladeb_romimage"},
                    NameCase{"Cable", 15, "CK5A0023", 0, "cable_romimage"},
                    NameCase{"CableAnyFirst", 15, "zk5A0023", 0, "cable_romimage"},
                    NameCase{"CableB", 15, "AY5A0023", 0, "cable_b_romimage"},
                    NameCase{"CableOtherSecond", 15, "CX5A0023", 26, "unknown_romimage"},
                    NameCase{"Twin1G", 12, "MT8B0002", 27, "unknown_romimage"},
                    NameCase{"TypeZero", 0, "MX7A0001", 27, "unknown_romimage"},
                    NameCase{"TypeSixteen", 16, "MX7A0001", 27, "unknown_romimage"},
                    NameCase{"ErasedType", 0xFFFFFFFF, "MX7A0001", 27, "unknown_romimage"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// ---- image path ---------------------------------------------------------------

TEST(ImagePath, OneSeparatorIsAlwaysAppended) {
    Session session;
    std::string path;
    EXPECT_EQ(make_image_path(session, "images", "four_romimage", path), 0);
    // Here "images" plus "four_romimage" gives "images", one separator, then "four_romimage".
    EXPECT_EQ(path, std::string("images") + kPathSeparator + "four_romimage");
    // A directory that already ends in the separator gets a second one.
    EXPECT_EQ(make_image_path(session, std::string("images") + kPathSeparator, "four_romimage", path), 0);
    EXPECT_EQ(path, std::string("images") + kPathSeparator + kPathSeparator + "four_romimage");
    // An empty directory leaves the separator and the name.
    EXPECT_EQ(make_image_path(session, "", "four_romimage", path), 0);
    EXPECT_EQ(path, std::string(1, kPathSeparator) + "four_romimage");
}

TEST(ImagePath, PathsBeyond511CharactersAreRefused) {
    const std::string name = "four_romimage";
    // The directory length is chosen so that the directory, one separator and the 13-character
    // name add up to exactly kMaxPathLength, the largest path that is accepted.
    const std::string fits(kMaxPathLength - 1 - name.size(), 'd');
    Session session;
    std::string path = "unchanged";
    Output output = capture([&] { EXPECT_EQ(make_image_path(session, fits, name, path), 0); });
    EXPECT_EQ(path.size(), kMaxPathLength);
    EXPECT_EQ(output.err, "");

    path = "unchanged";
    // One more directory character pushes the path past the limit. The call returns 16, leaves the
    // output string as it was, and reports the 511-character limit.
    output = capture([&] { EXPECT_EQ(make_image_path(session, fits + "d", name, path), 16); });
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "Image directory too long: the image path may hold at most 511 characters\n");
}

// ---- directory search -------------------------------------------------------

TEST_F(FirmwareTest, SearchFindsTheImageInTheWorkingDirectory) {
    // The file only has to exist as a regular file; its three bytes are never read by the search.
    fwtest::write_file(in_work_dir("four_romimage"), {1, 2, 3});
    std::string directory;
    const Output output =
        capture([&] { EXPECT_EQ(locate_rom_image(session_, "four_romimage", directory), 0); });
    const std::string cwd = fs::current_path().string();
    // The working-directory hit is reported without a trailing separator, unlike the BASEDIR hit
    // below.
    EXPECT_EQ(directory, cwd);
    EXPECT_EQ(output.out, "NIC binary romimage found in " + cwd + "\n");
    EXPECT_EQ(output.err, "");
}

TEST_F(FirmwareTest, SearchFallsBackToBaseDir) {
    const std::string base = in_work_dir("base");
    fs::create_directories(base + "/sw/bin");
    fwtest::write_file(base + "/sw/bin/four_romimage", {1});
    fwtest::set_environment(kBaseDirVariable, base.c_str());

    std::string directory;
    const Output output =
        capture([&] { EXPECT_EQ(locate_rom_image(session_, "four_romimage", directory), 0); });
    // The fallback directory is BASEDIR followed by "/sw/bin/", with the trailing slash kept.
    EXPECT_EQ(directory, base + "/sw/bin/");
    // The miss in the working directory is still printed before the fallback succeeds.
    EXPECT_EQ(output.err, not_found_line(joined(fs::current_path().string(), "four_romimage")));
    EXPECT_EQ(output.out, "NIC binary romimage found in " + base + "/sw/bin/\n");
}

TEST_F(FirmwareTest, SearchFailsWithoutBaseDir) {
    std::string directory = "unchanged";
    const Output output =
        capture([&] { EXPECT_EQ(locate_rom_image(session_, "four_romimage", directory), 16); });
    EXPECT_EQ(directory, "unchanged");
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, not_found_line(joined(fs::current_path().string(), "four_romimage")) +
                              "'BASEDIR' is not defined\n");
}

// Unlike a missing file, a directory with the image's name gives no "Failed to open" line, and the
// search still ends with 16 once both places are exhausted.
TEST_F(FirmwareTest, SearchSkipsEntriesThatAreNoRegularFiles) {
    // A directory named like the image counts as absent, without a message.
    fs::create_directories(in_work_dir("four_romimage"));
    const std::string base = in_work_dir("base");
    fs::create_directories(base + "/sw/bin/four_romimage");
    fwtest::set_environment(kBaseDirVariable, base.c_str());

    std::string directory;
    const Output output =
        capture([&] { EXPECT_EQ(locate_rom_image(session_, "four_romimage", directory), 16); });
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
}

TEST_F(FirmwareTest, OverlongBaseDirFailsWithoutAMessage) {
    // The base is kPathBufferSize minus 9 minus the 13-character name long. With "/sw/bin/" and
    // the name appended, the candidate reaches the path buffer's size, and the search gives 16
    // printing only the working-directory miss, with no BASEDIR message.
    const std::string base(kPathBufferSize - 9 - std::string("four_romimage").size(), 'b');
    fwtest::set_environment(kBaseDirVariable, base.c_str());
    std::string directory;
    const Output output =
        capture([&] { EXPECT_EQ(locate_rom_image(session_, "four_romimage", directory), 16); });
    EXPECT_EQ(output.err, not_found_line(joined(fs::current_path().string(), "four_romimage")));
}

// ---- reading an image ---------------------------------------------------------

struct ReadCase {
    const char* label;
    std::size_t size;
    // 0 when the read succeeds; 16 for a file shorter than kImageSize, including an empty one.
    std::int32_t result;
    const char* err;
};

class ReadImageTest : public FirmwareTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadImageTest, OnlyFilesOfAtLeast4MiBAreRead) {
    const ReadCase& c = GetParam();
    std::vector<std::uint8_t> bytes(c.size);
    // Each byte mixes its index with its 64 KiB block number, so a read taken from the wrong
    // offset would not compare equal.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + (i >> 16));
    fwtest::write_file(in_work_dir("image"), bytes);

    // The buffer is exactly kImageSize long. The five-megabyte case therefore shows that only the
    // file's first kImageSize bytes are read and the rest is ignored.
    std::vector<std::uint8_t> image(kImageSize);
    const Output output =
        capture([&] { EXPECT_EQ(read_rom_image(session_, in_work_dir("image"), image.data()), c.result); });
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, c.err);
    if (c.result == 0) {
        // Compares the buffer against the start of the file's bytes only, which also covers the
        // larger file.
        EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReadImageTest,
    testing::Values(ReadCase{"Exact", kImageSize, 0, ""},
                    ReadCase{"FiveMegabytes", 5 * 1024 * 1024, 0, ""},
                    ReadCase{"OneByteShort", kImageSize - 1, 16, "Can't read romimage into memory.\n"},
                    ReadCase{"Empty", 0, 16, "Can't read romimage into memory.\n"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

TEST_F(FirmwareTest, MissingImageFileIsReported) {
    std::vector<std::uint8_t> image(kImageSize);
    const std::string path = in_work_dir("absent");
    const Output output = capture([&] { EXPECT_EQ(read_rom_image(session_, path, image.data()), 16); });
    // A missing file fails at open time with its own message, not the short-read message.
    EXPECT_EQ(output.err, "Can't open file " + path + " for reading.\n");
}

// ---- the image check and the firmware-file version -------------------------

TEST_F(FirmwareTest, CheckReadsTheImageAndKeepsItsVersion) {
    const std::vector<std::uint8_t> image = write_image(in_work_dir("images"), fwtest::kFiberImage, new_image_config());
    // With a directory given, the check fills in the name, the joined path, the bytes and the
    // version, leaves search empty, and does not keep the board's flash lock.
    CheckedImage checked;
    const Output output = capture([&] { checked = check_rom_image(session_, in_work_dir("images").c_str()); });
    EXPECT_EQ(checked.code, 0);
    EXPECT_EQ(output.out, "Rom Image        : fiber_romimage\n");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(checked.version, 0x012C0104u);  // 4.1.300
    EXPECT_EQ(checked.name, "fiber_romimage");
    EXPECT_EQ(checked.path, joined(in_work_dir("images"), "fiber_romimage"));
    EXPECT_FALSE(checked.search.has_value());
    ASSERT_NE(checked.bytes, nullptr);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), checked.bytes.get()));
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FirmwareTest, CheckWithoutDirectorySearchesBaseDir) {
    const std::string base = in_work_dir("base");
    write_image(base + "/sw/bin", fwtest::kFiberImage, new_image_config());
    fwtest::set_environment(kBaseDirVariable, base.c_str());

    CheckedImage checked;
    // A null directory makes the check fall back to the same search as locate_rom_image, and the
    // result keeps what that search found.
    const Output output = capture([&] { checked = check_rom_image(session_, nullptr); });
    EXPECT_EQ(checked.code, 0);
    EXPECT_EQ(output.out, "Rom Image        : fiber_romimage\nNIC binary romimage found in " + base + "/sw/bin/\n");
    EXPECT_EQ(output.err, not_found_line(joined(fs::current_path().string(), "fiber_romimage")));
    EXPECT_EQ(checked.version, 0x012C0104u);
    // The search as found, for the update to report again.
    ASSERT_TRUE(checked.search.has_value());
    EXPECT_EQ(checked.search->directory, base + "/sw/bin/");
    // misses holds exactly the stderr text the search produced, so print_image_search can replay
    // both streams unchanged.
    EXPECT_EQ(checked.search->misses, output.err);
    const Output again = capture([&] { print_image_search(session_, *checked.search); });
    EXPECT_EQ(again.out, "NIC binary romimage found in " + base + "/sw/bin/\n");
    EXPECT_EQ(again.err, output.err);
}

// A failed check names the failed step's code and holds no image.
TEST_F(FirmwareTest, CheckFailuresHoldNoImage) {
    write_image(in_work_dir("images"), fwtest::kFiberImage, new_image_config());

    struct Case {
        const char* label;
        std::function<void()> arrange;
        const char* directory;
        std::int32_t result;
        std::string out;
        std::string err;
    };
    const std::string missing_path = joined(in_work_dir("nowhere"), "fiber_romimage");
    const Case cases[] = {
        {"user area unreadable",
         [&] {
             cvsim::FaultPlan plan;
             // The failing read is inside the user area, and the check gives up with 12 before
             // printing anything.
             plan.fail_word_read(kUserAreaAddress + 0x100);
             arm(plan);
         },
         "x", 12, "", ""},
        {"board type unreadable",
         [&] {
             cvsim::FaultPlan plan;
             plan.fail_word_read(kBoardTypeAddress);
             arm(plan);
         },
         "x", 31, "", "Cannot get boardtype from flash\n"},
        {"serial without image",
         [&] { board().poke_flash(kUserAreaAddress + 0x81C, "M5", 2); },
         "x", 26, "", ""},
        {"image missing", [] {}, "nowhere", 16, "Rom Image        : fiber_romimage\n",
         "Can't open file " + missing_path + " for reading.\n"},
        {"search fails", [] {}, nullptr, 21, "Rom Image        : fiber_romimage\n",
         not_found_line(joined(fs::current_path().string(), "fiber_romimage")) +
             "'BASEDIR' is not defined\nFailed to locate Corvel NIC binaries\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh default rig for each case, so a fault plan or a poke from one case cannot affect
        // the next.
        use_rig(cvsim::make_default_rig());
        c.arrange();
        // A null directory in the table is passed through as nullptr to force the search; any
        // other value is resolved inside the work directory.
        const std::string directory = c.directory == nullptr ? "" : in_work_dir(c.directory);
        CheckedImage checked;
        const Output output = capture(
            [&] { checked = check_rom_image(session_, c.directory == nullptr ? nullptr : directory.c_str()); });
        EXPECT_EQ(checked.code, c.result);
        EXPECT_EQ(output.out, c.out);
        EXPECT_EQ(output.err, c.err);
        // Every failure, including the ones after the image name was printed, must leave the flash
        // lock released, no bytes and a version of 0.
        EXPECT_FALSE(board().flash_lock.held_by_host);
        EXPECT_FALSE(checked.ok());
        EXPECT_EQ(checked.bytes, nullptr);
        EXPECT_EQ(checked.version, 0u);
    }
}

TEST_F(FirmwareTest, CheckOfATwin1GBoardHasNoImage) {
    // Device 1 is a twin 1G board, type 12, whose board type has no image, so the check stops with
    // 27 before it touches the images directory.
    ASSERT_EQ(select_adapter(session_, 1), 0);
    std::int32_t result = 0;
    const Output output =
        capture([&] { result = check_rom_image(session_, in_work_dir("images").c_str()).code; });
    EXPECT_EQ(result, 27);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, kBadBoardType);
}

TEST_F(FirmwareTest, FirmwareFileVersion) {
    const std::string images = in_work_dir("images");
    write_image(images, fwtest::kFiberImage, new_image_config());
    // Found by a search only: a null directory still fails at once.
    write_image(work_dir(), fwtest::kFiberImage, new_image_config());

    std::uint32_t version = 0xDEADBEEF;
    // With a null directory the query returns -1 at once: nothing is printed, the version is
    // untouched, and the rig sees no request.
    Output output = capture([&] { EXPECT_EQ(get_firmware_file_version(session_, nullptr, &version), -1); });
    EXPECT_EQ(version, 0xDEADBEEFu);
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_EQ(rig().request_count(), 0u);
    // A null result pointer is refused the same way, even though the directory holds a valid
    // image.
    output = capture([&] { EXPECT_EQ(get_firmware_file_version(session_, images.c_str(), nullptr), -1); });
    EXPECT_EQ(output.out + output.err, "");

    output = capture(
        [&] { EXPECT_EQ(get_firmware_file_version(session_, in_work_dir("nowhere").c_str(), &version), -1); });
    EXPECT_EQ(version, 0xDEADBEEFu);

    output = capture([&] { EXPECT_EQ(get_firmware_file_version(session_, images.c_str(), &version), 0); });
    EXPECT_EQ(version, 0x012C0104u);
    EXPECT_EQ(output.out, "Rom Image        : fiber_romimage\n");
}

}  // namespace
}  // namespace cv
