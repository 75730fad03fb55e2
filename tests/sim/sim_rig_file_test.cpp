// Rig directories: the description parser, creating and loading rigs, the
// flash file shared between rigs and between processes, CV_NIC_SIM, and the
// mkrig and romgen tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board_types.h"
#include "rig.h"
#include "sim_client.h"
#include "sim_digest.h"
#include "sim_process.h"
#include "sim_rig_file.h"

namespace {

using simtest::Client;

// Reads the whole file in binary mode, so bytes such as CR come back unchanged.
std::string read_binary_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Covers indented and unindented statements, hex and negative numbers, a name with surrounding
// spaces, a CR LF blank line and a second board; number, mac, name and result apply to the most
// recent port.
const char kMinimal[] =
    "# two boards\n"
    "board a\n"
    "  type 10\n"
    "  flash a.flash\n"
    "  core_hz 0x1DCD6500\n"
    "  temperature -3\n"
    "  window 15 0x77\n"
    "  register 0x12345678 9\n"
    "  port 3\n"
    "    number 2\n"
    "    mac 02:00:00:00:00:03\n"
    "    name  Corvel Four 1G Network Adapter #3  \n"
    "    result 13 -1\n"
    "  running_fw 5 6 7\n"
    "\r\n"
    "board b\n"
    "flash b.flash\n"
    "port 0\n";

TEST(RigDescription, ParsesStatements) {
    cvsim::RigConfig config;
    std::string error;
    ASSERT_TRUE(cvsim::parse_rig_description(kMinimal, &config, &error)) << error;
    ASSERT_EQ(config.boards.size(), 2u);
    const cvsim::BoardConfig& a = config.boards[0];
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.board_type, 10u);
    EXPECT_EQ(a.flash_file, "a.flash");
    // 0x1DCD6500 = 500000000.
    EXPECT_EQ(a.core_hz, 500000000u);
    EXPECT_EQ(a.temperature, -3);
    EXPECT_EQ(a.window[15], 0x77u);
    // Window entries that are not named keep the default 0xA0.
    EXPECT_EQ(a.window[0], 0xA0u) << "default";
    ASSERT_EQ(a.registers.size(), 1u);
    EXPECT_EQ(a.registers[0].first, 0x12345678u);
    EXPECT_EQ(a.running_firmware[0], 5u);
    ASSERT_EQ(a.ports.size(), 1u);
    EXPECT_EQ(a.ports[0].device, 3);
    EXPECT_EQ(a.ports[0].port_number, 2);
    EXPECT_EQ(cvsim::format_mac(a.ports[0].mac), "02:00:00:00:00:03");
    // Spaces around the name are trimmed; the spaces inside it are kept.
    EXPECT_EQ(a.ports[0].name, "Corvel Four 1G Network Adapter #3");
    EXPECT_EQ(a.ports[0].result(13), -1);
    EXPECT_EQ(config.boards[1].ports[0].device, 0);
}

// One bad description and the exact error it must give.
struct BadCase {
    const char* text;
    const char* error;
};

class RigDescriptionErrors : public ::testing::TestWithParam<BadCase> {};

// Errors on one statement carry "line N"; checks of a whole board, such as a missing flash file or
// port, carry only "rig.txt:".
TEST_P(RigDescriptionErrors, AreReportedWithTheirLine) {
    cvsim::RigConfig config;
    std::string error;
    EXPECT_FALSE(cvsim::parse_rig_description(GetParam().text, &config, &error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RigDescriptionErrors,
    ::testing::Values(
        BadCase{"type 11\n", "rig.txt line 1: 'type' before any board"},
        BadCase{"port 0\n", "rig.txt line 1: port before any board"},
        BadCase{"board a\nflash a.f\nname x\n", "rig.txt line 3: 'name' before any port of the board"},
        BadCase{"board a\nflash a.f\nport 4\n", "rig.txt line 3: bad device number (0-3) '4'"},
        BadCase{"board a\nflash a.f\nport 0\nport 0\n", "rig.txt line 4: device 0 used twice"},
        BadCase{"board a\nflash a.f\nport 0\nboard a\n", "rig.txt line 4: board name 'a' used twice"},
        BadCase{"board a b\n", "rig.txt line 1: unexpected text after the board name"},
        BadCase{"board a/b\n", "rig.txt line 1: bad board name 'a/b'"},
        BadCase{"board a\nport 0\n", "rig.txt: board a has no flash file"},
        BadCase{"board a\nflash a.f\n", "rig.txt: board a has no port"},
        BadCase{"board a\nflash ../x\n", "rig.txt line 2: bad flash file name '../x'"},
        BadCase{"board a\nflash sub/x\n", "rig.txt line 2: bad flash file name 'sub/x'"},
        BadCase{"board a\nflash a.f\nbogus 1\n", "rig.txt line 3: unknown statement 'bogus'"},
        BadCase{"board a\ncore_hz\n", "rig.txt line 2: missing core clock"},
        BadCase{"board a\ncore_hz fast\n", "rig.txt line 2: bad core clock 'fast'"},
        BadCase{"board a\ntype 0x100000000\n", "rig.txt line 2: bad board type '0x100000000'"},
        BadCase{"board a\ntype -1\n", "rig.txt line 2: bad board type '-1'"},
        BadCase{"board a\ntype 11 12\n", "rig.txt line 2: unexpected text after 'type'"},
        BadCase{"board a\nwindow 16 1\n", "rig.txt line 2: bad window index (0-15) '16'"},
        BadCase{"board a\nflash_status 256\n", "rig.txt line 2: bad flash status (0-255) '256'"},
        BadCase{"board a\nlock_grant 0\n", "rig.txt line 2: lock grant value must not be 0"},
        BadCase{"board a\nflash a.f\nport 0\nmac 00:11:22:33:44\n", "rig.txt line 4: bad MAC address '00:11:22:33:44'"},
        BadCase{"board a\nflash a.f\nport 0\nnumber 256\n", "rig.txt line 4: bad port number (0-255) '256'"},
        BadCase{"board a\nflash a.f\nport 0\nresult 9 1\n", "rig.txt line 4: bad test id '9'"},
        BadCase{"board a\nflash a.f\nport 0\nresult 16 1\n", "rig.txt line 4: bad test id (8, 10-15) '16'"},
        BadCase{"board a\nflash a.f\nport 0\nname\n", "rig.txt line 4: missing adapter name"},
        BadCase{"board a\nboard b\nboard c\nboard d\nboard e\n", "rig.txt line 5: more than 4 boards"}));

// Empty text or only comments is valid and gives no boards.
TEST(RigDescription, NoBoardIsAMachineWithoutAdapter) {
    for (const char* text : {"", "# nothing\n"}) {
        cvsim::RigConfig config;
        std::string error;
        EXPECT_TRUE(cvsim::parse_rig_description(text, &config, &error)) << error;
        EXPECT_TRUE(config.boards.empty());
    }
}

TEST(RigDescription, BoundsOnLinesAndFile) {
    cvsim::RigConfig config;
    std::string error;
    // The 600-character comment exceeds the 512-character line limit, even though comments are
    // otherwise ignored.
    std::string text = "board a\n# " + std::string(600, 'x') + "\n";
    EXPECT_FALSE(cvsim::parse_rig_description(text, &config, &error));
    EXPECT_EQ(error, "rig.txt line 2: longer than 512 characters");
    text = "board a\nflash a.f\nport 0\nname " + std::string(256, 'n') + "\n";
    EXPECT_FALSE(cvsim::parse_rig_description(text, &config, &error));
    EXPECT_EQ(error, "rig.txt line 4: adapter name longer than 255 characters");
    // 70000 newlines exceed 65536 bytes, so the size check fails before any line is looked at.
    text = std::string(70000, '\n');
    EXPECT_FALSE(cvsim::parse_rig_description(text, &config, &error));
    EXPECT_EQ(error, "rig.txt: larger than 65536 bytes");
    // The length argument keeps the NUL inside the string.
    text = std::string("board a\0\n", 9);
    EXPECT_FALSE(cvsim::parse_rig_description(text, &config, &error));
    EXPECT_EQ(error, "rig.txt line 1: NUL character");
    text = "board a\nflash a.f\nport 0\n";
    for (int i = 0; i < 65; ++i) text += "register 1 1\n";
    EXPECT_FALSE(cvsim::parse_rig_description(text, &config, &error));
    EXPECT_EQ(error, "rig.txt line 68: more than 64 register statements for one board");
}

// Formatting, parsing and formatting again must give the same text, so fields changed away from
// their defaults survive the round trip.
TEST(RigDescription, FormatReadsBack) {
    cvsim::RigConfig config = cvsim::default_rig_config();
    config.boards[0].counter_start = 0x1234;
    config.boards[0].counter_read_ticks = 0;
    config.boards[0].window[3] = 0x99;
    config.boards[0].registers.emplace_back(0x0BAD0000, 5);
    config.boards[0].ports[0].set_result(12, 3);
    config.boards[1].lock_grant_value = 2;
    const std::string text = cvsim::format_rig_description(config);
    cvsim::RigConfig back;
    std::string error;
    ASSERT_TRUE(cvsim::parse_rig_description(text, &back, &error)) << error << "\n" << text;
    EXPECT_EQ(cvsim::format_rig_description(back), text);
    EXPECT_EQ(back.boards[0].counter_start, 0x1234u);
    EXPECT_EQ(back.boards[0].counter_read_ticks, 0u);
    EXPECT_EQ(back.boards[0].window[3], 0x99u);
    EXPECT_EQ(back.boards[0].ports[0].result(12), 3);
    EXPECT_EQ(back.boards[1].lock_grant_value, 2u);
    EXPECT_EQ(back.boards[1].ports[1].name, "Corvel Twin 1G Network Adapter #2");
}

class RigDirectory : public ::testing::Test {
protected:
    // Each test gets a new temporary directory holding the default rig.
    void SetUp() override {
        dir = simtest::make_temp_directory("rig");
        std::string error;
        ASSERT_TRUE(cvsim::create_rig_directory(cvsim::default_rig_config(), dir, &error)) << error;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw, so a failed removal cannot fail the test.
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
};

TEST_F(RigDirectory, LoadsAndVerifies) {
    EXPECT_TRUE(std::filesystem::exists(cvsim::join_path(dir, "rig.txt")));
    EXPECT_EQ(std::filesystem::file_size(cvsim::join_path(dir, "fiber.flash")), 0x400000u);
    std::string error;
    auto rig = cvsim::load_rig(dir, &error);
    ASSERT_TRUE(rig) << error;
    EXPECT_EQ(rig->directory(), dir);
    EXPECT_EQ(rig->device_numbers(), (std::vector<int>{0, 1, 2}));
    for (int b = 0; b < rig->board_count(); ++b) {
        EXPECT_TRUE(rig->board(b).flash_mapped());
        EXPECT_EQ(cvsim::verify_digest_table(rig->board(b).flash_data()), 0);
    }
    EXPECT_EQ(rig->port(2)->name, "Corvel Twin 1G Network Adapter #2");
    // Same content as the built-in rig.
    auto builtin = cvsim::make_default_rig();
    // A loaded rig has the same board 1 flash bytes as the built-in rig.
    EXPECT_EQ(std::memcmp(builtin->board(1).flash_data(), rig->board(1).flash_data(), cvsim::kFlashSize), 0);
}

TEST_F(RigDirectory, LoadErrors) {
    std::string error;
    EXPECT_FALSE(cvsim::load_rig(cvsim::join_path(dir, "nope"), &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // One byte short of 4194304 (0x400000); the message names the board and the size expected.
    std::filesystem::resize_file(cvsim::join_path(dir, "twin.flash"), 0x400000 - 1);
    EXPECT_FALSE(cvsim::load_rig(dir, &error));
    EXPECT_NE(error.find("board twin: flash file"), std::string::npos) << error;
    EXPECT_NE(error.find("4194304"), std::string::npos) << error;
    std::filesystem::remove(cvsim::join_path(dir, "twin.flash"));
    EXPECT_FALSE(cvsim::load_rig(dir, &error));
    EXPECT_NE(error.find("board twin: cannot open flash file"), std::string::npos) << error;
}

// Both rigs map the same flash file, so an erase or write through one client shows at once through
// the other.
TEST_F(RigDirectory, TwoRigsShareTheFlashFile) {
    std::string error;
    auto first = cvsim::load_rig(dir, &error);
    auto second = cvsim::load_rig(dir, &error);
    ASSERT_TRUE(first && second) << error;
    Client a(*first, 0), b(*second, 0);
    // Block protection is cleared first so the erase at 0x200000 is not refused.
    ASSERT_EQ(a.unprotect_flash(), 0);
    ASSERT_EQ(a.erase_sector(0x200000), 0);
    EXPECT_EQ(b.flash(0x200000), 0xFFFFFFFFu) << "the erase shows in the other rig at once";
    ASSERT_EQ(b.write_flash_word(0x200000, 0x600DF00D), 0);
    EXPECT_EQ(a.flash(0x200000), 0x600DF00Du);
    // The lock is chip state too (sim_chip_state_test.cpp): shared.
    EXPECT_EQ(a.rd(0x0611C010), 1u);
    EXPECT_EQ(b.rd(0x0611C010), 0u);
}

TEST_F(RigDirectory, AnotherProcessWritesTheFlash) {
    std::string error;
    auto rig = cvsim::load_rig(dir, &error);
    ASSERT_TRUE(rig) << error;
    Client client(*rig, 1);
    const std::string helper = simtest::sibling_program("sim_rig_helper");
    // The helper works on device 2, which is on the twin board like device 1, and erases sector 5
    // (0x50000 to 0x5FFFF).
    const std::string out = cvsim::join_path(dir, "helper.out");
    // Sector 5 of the twin board (devices 1 and 2).
    EXPECT_EQ(simtest::run_program(helper, {"erase", dir, "2", "0x50000"}, out), 0) << simtest::read_text_file(out);
    EXPECT_EQ(client.flash(0x50000), 0xFFFFFFFFu);
    EXPECT_EQ(client.flash(0x5FFFC), 0xFFFFFFFFu);
    EXPECT_EQ(simtest::run_program(helper, {"write", dir, "2", "0x50010", "0x12345678"}, out), 0)
        << simtest::read_text_file(out);
    EXPECT_EQ(client.flash(0x50010), 0x12345678u);
    // Board 0 still holds the same word as a freshly built default rig.
    EXPECT_EQ(rig->board(0).peek_flash_word(0x50010), cvsim::make_default_rig()->board(0).peek_flash_word(0x50010))
        << "the other board's flash is untouched";
}

TEST_F(RigDirectory, AKilledProcessLeavesWhatItWrote) {
    const std::string helper = simtest::sibling_program("sim_rig_helper");
    const std::string out = cvsim::join_path(dir, "helper.out");
    // The helper writes, prints "done" and then dies, so a non-zero status is expected.
    const int status = simtest::run_program(helper, {"write", dir, "0", "0x100000", "0x0BADC0DE", "die"}, out);
    EXPECT_NE(status, 0) << "the helper did not die";
    EXPECT_EQ(simtest::read_text_file(out), "done\n");
    std::string error;
    auto rig = cvsim::load_rig(dir, &error);
    ASSERT_TRUE(rig) << error;
    // Programming can only clear bits, so the word has no bit outside 0x0BADC0DE.
    EXPECT_EQ(Client(*rig, 0).flash(0x100000) & 0x0BADC0DE, Client(*rig, 0).flash(0x100000));
    std::vector<std::uint8_t> fresh = cvsim::build_image(cvsim::image_config_for(cvsim::default_rig_config().boards[0]));
    const std::uint32_t old = cvsim::load_le32(fresh.data() + 0x100000);
    EXPECT_EQ(Client(*rig, 0).flash(0x100000), old & 0x0BADC0DEu);
    // 0x100000 >> 16 = 16, so sector 16 no longer matches its slot.
    EXPECT_GT(cvsim::verify_digest_table(rig->board(0).flash_data()), 0) << "sector 16 no longer matches";
}

// An empty value removes the variable on both platforms.
static void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

// The old CV_NIC_SIM value is saved and restored at the end; each reset with nullptr makes the
// next active_rig() call read the variable again.
TEST_F(RigDirectory, ActiveRigFromCvNicSim) {
    const char* old = std::getenv("CV_NIC_SIM");
    const std::string saved = old ? old : "";
    set_env("CV_NIC_SIM", dir);
    cvsim::set_active_rig_for_tests(nullptr);
    EXPECT_EQ(cvsim::active_rig().directory(), dir);
    EXPECT_TRUE(cvsim::active_rig().board(0).flash_mapped());
    set_env("CV_NIC_SIM", cvsim::join_path(dir, "missing"));
    cvsim::set_active_rig_for_tests(nullptr);
    testing::internal::CaptureStderr();
    // A directory that does not load gives 21 from open_device and a message on standard error.
    EXPECT_EQ(cvsim::active_rig().open_device(0), 21u) << "a rig that does not load cannot be reached";
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message.rfind("CV_NIC_SIM: cannot open ", 0), 0u) << message;
    set_env("CV_NIC_SIM", saved);
    cvsim::set_active_rig_for_tests(nullptr);
}

// ---- the tools ------------------------------------------------------------------------

TEST_F(RigDirectory, MkrigLayouts) {
    const std::string mkrig = simtest::sibling_program("mkrig");
    const std::string out = cvsim::join_path(dir, "mkrig.out");
    // Each layout must yield exactly these device numbers and this number of boards; "gap" leaves
    // device 1 free.
    struct Layout {
        const char* name;
        std::vector<int> devices;
        int boards;
    } layouts[] = {{"default", {0, 1, 2}, 2}, {"fiber", {0}, 1},   {"four", {0, 1, 2, 3}, 1},
                   {"blades", {0, 1, 2, 3}, 2}, {"cable", {0}, 1}, {"gap", {0, 2}, 2}};
    for (const Layout& layout : layouts) {
        const std::string rig_dir = cvsim::join_path(dir, layout.name);
        ASSERT_EQ(simtest::run_program(mkrig, {rig_dir, "--layout", layout.name}, out), 0)
            << simtest::read_text_file(out);
        std::string error;
        auto rig = cvsim::load_rig(rig_dir, &error);
        ASSERT_TRUE(rig) << error;
        EXPECT_EQ(rig->device_numbers(), layout.devices) << layout.name;
        EXPECT_EQ(rig->board_count(), layout.boards) << layout.name;
        for (int b = 0; b < rig->board_count(); ++b) {
            EXPECT_EQ(cvsim::verify_digest_table(rig->board(b).flash_data()), 0);
            const std::uint32_t type = rig->board(b).peek_flash_word(0x4008);
            EXPECT_EQ(cv::board_port_count(type), int(rig->board(b).config().ports.size())) << layout.name;
        }
    }
    // --check prints one line for each board and exits 0 when every flash verifies.
    ASSERT_EQ(simtest::run_program(mkrig, {"--check", cvsim::join_path(dir, "gap")}, out), 0)
        << simtest::read_text_file(out);
    EXPECT_EQ(simtest::read_text_file(out), "board fiber0: flash verifies\nboard cable1: flash verifies\n");
}

TEST_F(RigDirectory, MkrigBoardsAndCheck) {
    const std::string mkrig = simtest::sibling_program("mkrig");
    const std::string out = cvsim::join_path(dir, "mkrig.out");
    const std::string rig_dir = cvsim::join_path(dir, "custom");
    // Each --board gives type, serial, device list and optional firmware; devices 3 and 1 get port
    // numbers 0 and 1 in the order listed.
    ASSERT_EQ(simtest::run_program(mkrig, {rig_dir, "--board", "10:MG1A0042:3,1:5.6.7", "--board", "15:XK00:0"}, out), 0)
        << simtest::read_text_file(out);
    std::string error;
    auto rig = cvsim::load_rig(rig_dir, &error);
    ASSERT_TRUE(rig) << error;
    EXPECT_EQ(rig->device_numbers(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(rig->port(3)->port_number, 0);
    EXPECT_EQ(rig->port(1)->port_number, 1);
    EXPECT_EQ(rig->board(0).peek_flash_word(0x3E8408), cvsim::Version({5, 6, 7}).word());
    EXPECT_EQ(rig->board(0).peek_register(0x08202150), 5u);
    // Damage the flash: --check names the sector.
    rig->board(1).flip_flash_bit(0x20000, 0);
    // One flipped bit in sector 2 of board 1 makes --check exit with 2 and name that sector.
    ASSERT_EQ(simtest::run_program(mkrig, {"--check", rig_dir}, out), 2);
    EXPECT_NE(simtest::read_text_file(out).find("1 sector(s) do not match their digest: 2"), std::string::npos)
        << simtest::read_text_file(out);
    // Usage errors.
    EXPECT_EQ(simtest::run_program(mkrig, {}, out), 1);
    // Usage errors exit with 1: no arguments, an unknown layout, a device used twice and a device
    // outside 0 to 3.
    EXPECT_EQ(simtest::run_program(mkrig, {rig_dir, "--layout", "nine"}, out), 1);
    EXPECT_EQ(simtest::run_program(mkrig, {rig_dir, "--board", "11:MX:0", "--board", "12:MT:0"}, out), 1);
    EXPECT_NE(simtest::read_text_file(out).find("device 0 is used twice"), std::string::npos);
    EXPECT_EQ(simtest::run_program(mkrig, {rig_dir, "--board", "11:MX:4"}, out), 1);
}

TEST_F(RigDirectory, Romgen) {
    const std::string romgen = simtest::sibling_program("romgen");
    const std::string out = cvsim::join_path(dir, "romgen.out");
    // The image is written into --dir under the name that rom_image_name picks, and its path is
    // printed.
    ASSERT_EQ(simtest::run_program(romgen, {"--type", "11", "--firmware", "3.5.200", "--dir", dir}, out), 0)
        << simtest::read_text_file(out);
    const std::string path = cvsim::join_path(dir, "fiber_romimage");
    EXPECT_EQ(simtest::read_text_file(out), path + "\n");
    std::string image = read_binary_file(path);
    ASSERT_EQ(image.size(), 0x400000u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
    EXPECT_EQ(cvsim::verify_digest_table(bytes), 0);
    EXPECT_EQ(cvsim::load_le32(bytes + 0x3E8408), cvsim::Version({3, 5, 200}).word());
    EXPECT_EQ(cvsim::load_le32(bytes + 0x4008), 11u);
    EXPECT_EQ(bytes[0x3E8C00], 0x82);
    // Names by board type and serial letters.
    ASSERT_EQ(simtest::run_program(romgen, {"--type", "11", "--serial", "IF123456", "--dir", dir}, out), 0);
    // Serial letters "IF" choose the fiber_a image for type 11.
    EXPECT_TRUE(std::filesystem::exists(cvsim::join_path(dir, "fiber_a_romimage")));
    // "xy" on type 15 picks cable_b, and --no-vpd leaves 0x3E8C00 erased.
    ASSERT_EQ(simtest::run_program(romgen, {"--type", "15", "--serial", "xy", "--dir", dir, "--no-vpd"}, out), 0);
    image = read_binary_file(cvsim::join_path(dir, "cable_b_romimage"));
    ASSERT_EQ(image.size(), 0x400000u);
    EXPECT_EQ(std::uint8_t(image[0x3E8C00]), 0xFF);
    // Twin 1G has no image name: refused unless --out names the file.
    EXPECT_EQ(simtest::run_program(romgen, {"--type", "12", "--dir", dir}, out), 1);
    // Type 12 has no image name, so the file name must come from --out.
    const std::string twin = cvsim::join_path(dir, "twin.rom");
    ASSERT_EQ(simtest::run_program(romgen, {"--type", "12", "--out", twin, "--mac", "00:0C:D7:00:20:01",
                                            "--blank-sector61"}, out), 0);
    image = read_binary_file(twin);
    bytes = reinterpret_cast<const std::uint8_t*>(image.data());
    // --blank-sector61 makes the first word of sector 61 zero.
    EXPECT_EQ(cvsim::load_le32(bytes + 0x3D0000), 0u);
    EXPECT_EQ(cvsim::format_mac(cvsim::load_mac_slot(bytes, 0)), "00:0C:D7:00:20:01");
    // "1.2" has only two parts and fails.
    EXPECT_EQ(simtest::run_program(romgen, {"--firmware", "1.2"}, out), 1);
}

}  // namespace
