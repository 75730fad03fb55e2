// list, info, verify, backup and diff as processes: the fields they print,
// their JSON documents parsed back, their exit statuses, and what they
// leave in the rig (nothing changed) and the working directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "ctl_harness.h"

namespace cv::ctltest {
namespace {

using nlohmann::json;

// Sector size used to build flip offsets as n * kSector + offset, so n is the sector the bit lands
// in; for example 0x3E8000 + 0x418 = 0x3E8418, and 0x3E8418 / 0x10000 = 62.
constexpr std::uint32_t kSector = 0x10000;
// Flash images are reached through ctl.flash(name); these two match devices 0 and 2 of the gap
// layout's list case below.
const std::string kFiberFlash = "fiber0.flash";  // gap layout, device 0
const std::string kCableFlash = "cable1.flash";  // gap layout, device 2

// ---- list -------------------------------------------------------------------

struct ListCase {
    // Layout name handed to CtlHarness, also used as the instantiated test's suffix.
    std::string layout;
    std::vector<std::string> serials;
    // Global device numbers for each port, outer index is the board in the order list prints them;
    // macs runs parallel to this.
    std::vector<std::vector<int>> devices;  // per board
    std::vector<std::vector<std::string>> macs;
};

class ListTest : public testing::TestWithParam<ListCase> {};

TEST_P(ListTest, GroupsEveryPortByBoard) {
    const ListCase& c = GetParam();
    const CtlHarness ctl(c.layout);
    // r.doc is the parsed JSON document, r.status the exit status and r.err the standard error
    // text.
    const CtlRun r = ctl.json({"list"});
    EXPECT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_EQ(r.doc["command"], "list");
    EXPECT_EQ(r.doc["result"], 0);
    // ASSERT rather than EXPECT so the loop below never indexes past the boards array.
    ASSERT_EQ(r.doc["boards"].size(), c.serials.size());
    for (std::size_t b = 0; b < c.serials.size(); ++b) {
        const json& board = r.doc["boards"][b];
        EXPECT_EQ(board["serial"], c.serials[b]);
        // Only presence is pinned here: the firmware string must be non-empty, whatever its value.
        EXPECT_EQ(board["firmware"].get<std::string>().empty(), false);
        ASSERT_EQ(board["ports"].size(), c.devices[b].size());
        for (std::size_t p = 0; p < c.devices[b].size(); ++p) {
            const json& port = board["ports"][p];
            EXPECT_EQ(port["device"], c.devices[b][p]);
            // The port index restarts at 0 on each board while the device number is global: in
            // blades the second board has devices 2 and 3 on ports 0 and 1.
            EXPECT_EQ(port["port"], int(p));
            EXPECT_EQ(port["mac"], c.macs[b][p]);
            EXPECT_EQ(port["link"], "up");
            // Device 0 is named bare "CV_NIC"; any other device appends its number, so device 2
            // gives "CV_NIC2".
            EXPECT_EQ(port["device_name"], c.devices[b][p] == 0 ? "CV_NIC" : "CV_NIC" + std::to_string(c.devices[b][p]));
        }
    }
    // The human form names the same ports, on standard output.
    const CtlRun human = ctl.run({"list"});
    // The human form is only checked for a "Board <serial>" heading per board, not for its port
    // lines.
    for (const auto& serial : c.serials) EXPECT_NE(human.out.find("Board " + serial), std::string::npos) << human.out;
}

// Two layouts: gap with one port per board on devices 0 and 2, blades with two ports per board on
// devices 0 to 3.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ListTest,
    testing::Values(ListCase{"gap", {"MX7A0001", "CK5A0023"}, {{0}, {2}}, {{"00:0C:D7:0B:10:01"}, {"00:0C:D7:0F:20:01"}}},
                    ListCase{"blades",
                             {"MZ3C0007", "VM4B0011"},
                             {{0, 1}, {2, 3}},
                             {{"00:0C:D7:0D:10:01", "00:0C:D7:0D:10:02"}, {"00:0C:D7:0E:20:01", "00:0C:D7:0E:20:02"}}}),
    [](const auto& info) { return info.param.layout; });

// ---- info and the IFACE forms ----------------------------------------------

class InfoTest : public testing::TestWithParam<std::string> {};

// Each IFACE form (device number, device name, board name) must resolve to device 2, the cable
// board, so every field below is the same for all three.
TEST_P(InfoTest, EveryFormOfIfaceNamesTheCableBoard) {
    const CtlHarness ctl("gap");
    const CtlRun r = ctl.json({"info", GetParam()});
    EXPECT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_EQ(r.doc["serial"], "CK5A0023");
    EXPECT_EQ(r.doc["board_type"], 15);
    EXPECT_EQ(r.doc["board_type_name"], "10G Cable");
    EXPECT_EQ(r.doc["port"]["device"], 2);
    EXPECT_EQ(r.doc["firmware"], "3.4.120");
    EXPECT_EQ(r.doc["running_firmware"], "3.4.120");
    EXPECT_EQ(r.doc["macs"], json::array({"00:0C:D7:0F:20:01"}));
    // Temperature is checked only for being a number, not for a value.
    EXPECT_TRUE(r.doc["temperature_c"].is_number());
    EXPECT_EQ(r.doc["state"], "link up");
    EXPECT_EQ(r.doc["report"]["core_clock_mhz"], 500);
    EXPECT_EQ(r.doc["report"]["board_name"], "10G Cable");
    // With --json the human text goes to standard error.
    EXPECT_NE(r.err.find("Running firmware: 3.4.120"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(IfaceForms, InfoTest,
                         testing::Values("2", "CV_NIC2", "Corvel 10G Cable Network Adapter"));

// The plain text holds the fields the document has: the board revision,
// the crystal and the caches among them.
TEST(Info, PlainTextHoldsTheRevisionsCrystalAndCaches) {
    const CtlHarness ctl("gap");
    // The JSON run supplies the expected values, so the plain text is compared with the document
    // rather than with literals; info changes nothing in the rig, so both runs see the same board.
    const json doc = ctl.json({"info", "2"}).doc;
    const CtlRun r = ctl.run({"info", "2"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    // Each label is padded to align its colon, and each expected line ends in "\n" so a shorter
    // value cannot match as a prefix of a longer one.
    const std::string expected[] = {
        "Board revision  : " + std::to_string(doc["board_revision"].get<unsigned>()) + "\n",
        "Chip revision   : " + doc["chip_revision"].get<std::string>() + "\n",
        "Crystal         : " + std::to_string(doc["crystal_mhz"].get<unsigned>()) + " MHz\n",
        "Caches          : instruction " + doc["report"]["icache"].get<std::string>() + ", data " +
            doc["report"]["dcache"].get<std::string>() + "\n"};
    // The output goes through lf_lines before the search, and each expected line's "\n" is matched
    // against that result.
    for (const std::string& line : expected) EXPECT_NE(lf_lines(r.out).find(line), std::string::npos) << line << r.out;
}

// ---- verify ------------------------------------------------------------------

struct RotCase {
    const char* name;
    std::string file;
    // Byte offset in the flash file whose bit is flipped before verify runs.
    std::uint32_t address;
    std::string iface;
    // Expected index in bad_sectors, or -1 when the flipped board is not the one verified.
    int bad_sector;  // -1: none on this board
};

class VerifyTest : public testing::TestWithParam<RotCase> {};

TEST_P(VerifyTest, FindsBitRotInItsSectorOnly) {
    const RotCase& c = GetParam();
    const CtlHarness ctl("gap");
    // The snapshot is taken after the flip, so the final comparison checks only that verify itself
    // writes nothing.
    flip_bit(ctl.flash(c.file), c.address);
    const std::string before = file_bytes(ctl.flash(c.file));
    const CtlRun r = ctl.json({"verify", c.iface});
    // The rot sits on the other board, so verify of this IFACE must report success and an empty
    // list.
    if (c.bad_sector < 0) {
        EXPECT_EQ(r.status, status_of(0)) << r.err;
        EXPECT_EQ(r.doc["bad_sectors"], json::array());
    } else {
        // Bad sectors give exit status 13, echoed as "result" in the document, and a human line on
        // standard error.
        EXPECT_EQ(r.status, status_of(13)) << r.err;
        EXPECT_EQ(r.doc["result"], 13);
        EXPECT_EQ(r.doc["bad_sectors"], json::array({c.bad_sector}));
        EXPECT_NE(r.err.find("bad sectors: " + std::to_string(c.bad_sector)), std::string::npos) << r.err;
    }
    EXPECT_EQ(file_bytes(ctl.flash(c.file)), before) << "verify changed the flash";
}

// Offsets traced: 5*0x10000+0x123 lies in sector 5; 40*0x10000+7 lies in sector 40 of device 2,
// named CV_NIC2; 0x3E8418 lies in sector 62; the last case rots the cable flash but verifies
// device 0.
INSTANTIATE_TEST_SUITE_P(
    Rot, VerifyTest,
    testing::Values(RotCase{"Sector5", kFiberFlash, 5 * kSector + 0x123, "0", 5},
                    RotCase{"Sector40OfTheSecondBoard", kCableFlash, 40 * kSector + 7, "CV_NIC2", 40},
                    RotCase{"UserAreaMacSlot", kFiberFlash, 0x3E8000 + 0x418, "0", 62},
                    RotCase{"OtherBoardRotten", kCableFlash, 9 * kSector, "0", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Sector 61 is optional: verify checks it against its digest only while
// its first word is not 0, the rule the flows follow.
TEST(VerifySector61, CheckedOnlyWhileItsFirstWordIsNotZero) {
    const CtlHarness ctl("gap");
    // 61 * 0x10000 = 0x3D0000, the first byte of sector 61.
    constexpr std::uint32_t kSector61 = 61 * kSector;
    std::string flash = file_bytes(ctl.flash(kFiberFlash));
    // Precondition: if the first word were already zero, the first verify below would skip sector
    // 61 and the test would prove nothing.
    ASSERT_NE(flash.substr(kSector61, 4), std::string(4, '\0')) << "mkrig's sector 61 starts with a word";
    // Flips bit 4 of the byte at offset 0x40, inside sector 61 but past its first word, so the
    // non-zero first word stays and the sector is still checked.
    flash[kSector61 + 0x40] = char(flash[kSector61 + 0x40] ^ 0x10);
    write_bytes(ctl.flash(kFiberFlash), flash);
    const CtlRun checked = ctl.json({"verify", "0"});
    EXPECT_EQ(checked.status, status_of(13)) << checked.err;
    EXPECT_EQ(checked.doc["bad_sectors"], json::array({61}));

    // Zeroing the first word leaves the rot at 0x40 in place, so the only change between the two
    // runs is the word that decides whether sector 61 is checked.
    flash.replace(kSector61, 4, std::string(4, '\0'));
    write_bytes(ctl.flash(kFiberFlash), flash);
    const CtlRun skipped = ctl.json({"verify", "0"});
    EXPECT_EQ(skipped.status, status_of(0)) << skipped.err;
    EXPECT_EQ(skipped.doc["bad_sectors"], json::array());

    // Rot elsewhere is still found while sector 61 is skipped.
    flip_bit(ctl.flash(kFiberFlash), 60 * kSector + 9);
    // Only 60 is reported, so sector 61 is still skipped despite its rot.
    EXPECT_EQ(ctl.json({"verify", "0"}).doc["bad_sectors"], json::array({60}));
}

TEST(VerifyAll, SummaryAndTheFirstFailuresStatus) {
    const CtlHarness ctl("gap");
    flip_bit(ctl.flash(kCableFlash), 3 * kSector + 1);
    // With --all the exit status is that of the first failing board; board 0 passes, so 13 comes
    // from board 1.
    const CtlRun r = ctl.json({"verify", "--all"});
    EXPECT_EQ(r.status, status_of(13));
    ASSERT_EQ(r.doc["boards"].size(), 2u);
    EXPECT_EQ(r.doc["boards"][0]["result"], 0);
    EXPECT_EQ(r.doc["boards"][1]["result"], 13);
    // Per-board documents sit under "details" in the --all form.
    EXPECT_EQ(r.doc["boards"][1]["details"]["bad_sectors"], json::array({3}));
    EXPECT_NE(r.err.find("Summary"), std::string::npos);
    EXPECT_NE(r.err.find("bad sectors 3"), std::string::npos) << r.err;
}

// ---- backup --------------------------------------------------------------------

TEST(Backup, DefaultNameHoldsTheFlashByteForByte) {
    const CtlHarness ctl("gap");
    const CtlRun r = ctl.json({"backup", "CV_NIC2"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    const std::string name = r.doc["file"];
    // rfind(prefix, 0) == 0 is a prefix test; the name goes on with the time stamp that name_stamp
    // spells.
    EXPECT_EQ(name.rfind("flashbackup_CK5A0023_v3.4.120_", 0), 0u) << name;
    // 0x400000 bytes is 4,194,304, which is 64 sectors of kSector.
    EXPECT_EQ(r.doc["bytes"], 0x400000);
    EXPECT_EQ(file_bytes(ctl.dir() / name), file_bytes(ctl.flash(kCableFlash)));
#ifndef _WIN32
    // Masking with perms::all drops the special bits, so the mode must be exactly owner read and
    // write.
    EXPECT_EQ(fs::status(ctl.dir() / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST(Backup, NamedFileAndNoOverwrite) {
    const CtlHarness ctl("gap");
    EXPECT_EQ(ctl.run({"backup", "0", "mine.bin"}).status, status_of(0));
    EXPECT_EQ(file_bytes(ctl.dir() / "mine.bin"), file_bytes(ctl.flash(kFiberFlash)));
    // The file is replaced with "keep" so that a backup that did write over it would show up in
    // the check below.
    write_bytes(ctl.dir() / "mine.bin", "keep");
    const CtlRun again = ctl.json({"backup", "0", "mine.bin"});
    EXPECT_EQ(again.status, status_of(2));
    EXPECT_EQ(file_bytes(ctl.dir() / "mine.bin"), "keep");
}

// A link (even one pointing nowhere) or a directory as FILE is refused by
// what it is, with 2, and nothing is written anywhere.
TEST(Backup, LinksAndDirectoriesAreRefusedByName) {
    const CtlHarness ctl("gap");
    fs::create_directory(ctl.dir() / "folder");
    const CtlRun folder = ctl.json({"backup", "0", "folder"});
    EXPECT_EQ(folder.status, status_of(2));
    // The message names FILE as it was given on the command line.
    EXPECT_EQ(folder.doc["error"]["message"], "backup: folder is a directory: name a new file");
#ifndef _WIN32
    // The link is created before its target's directory exists, so it dangles; the directory is
    // then made so that following the link could succeed, and the final check shows nothing was
    // written through it.
    fs::create_symlink(ctl.dir() / "target" / "b.bin", ctl.dir() / "dangling.bin");
    fs::create_directory(ctl.dir() / "target");
    const CtlRun link = ctl.json({"backup", "0", "dangling.bin"});
    EXPECT_EQ(link.status, status_of(2));
    EXPECT_EQ(link.doc["error"]["message"], "backup: dangling.bin is a symbolic link: name a new file");
    EXPECT_FALSE(fs::exists(ctl.dir() / "target" / "b.bin"));
#endif
}

// The time stamp of a default backup name for `when`, as the name spells
// it ("Sun-Dec-13-12-00-18-2026").
std::string name_stamp(std::time_t when) {
    // localtime returns a shared object, so it is copied at once.
    const std::tm local = *std::localtime(&when);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // "%3d" pads the day to three characters, so day 5 prints as "Dec  5" and becomes "Dec--5"
    // after the replacement below; every field has a fixed width, so every stamp has the same
    // length.
    std::snprintf(text, sizeof text, "%s %s%3d %.2d:%.2d:%.2d %d", days[local.tm_wday], months[local.tm_mon],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    std::string stamp = text;
    for (char& c : stamp)
        if (c == ' ' || c == ':') c = '-';
    return stamp;
}

// A default name that is taken (a second backup within the same second
// finds its name taken): the backup takes the "_2" form of it, as the
// update's backups do, and leaves the other file alone. Every name of the
// next minute is taken first, so no timing decides it.
TEST(Backup, ADefaultNameThatIsTakenIsNumbered) {
    const CtlHarness ctl("gap");
    const CtlRun first = ctl.json({"backup", "0"});
    ASSERT_EQ(first.status, status_of(0)) << first.err;
    const std::string first_name = first.doc["file"];
    // The length is the same for any time, so it can be taken from the current time and stripped
    // off the first backup's name.
    const std::size_t stamp_length = name_stamp(std::time(nullptr)).size();
    ASSERT_GT(first_name.size(), stamp_length);
    // The prefix is everything before the stamp: "flashbackup_", serial, "_v", version and "_".
    const std::string prefix = first_name.substr(0, first_name.size() - stamp_length);
    const std::time_t now = std::time(nullptr);
    // Every name from one second before to sixty seconds after is taken; the first backup's own
    // file already exists and keeps its contents.
    for (std::time_t t = now - 1; t <= now + 60; ++t) {
        const fs::path taken = ctl.dir() / (prefix + name_stamp(t));
        if (!fs::exists(taken)) write_bytes(taken, "another backup");
    }
    const CtlRun second = ctl.json({"backup", "0"});
    ASSERT_EQ(second.status, status_of(0)) << second.err;
    const std::string name = second.doc["file"];
    ASSERT_GT(name.size(), 2u);
    EXPECT_EQ(name.substr(name.size() - 2), "_2") << name;
    const std::string plain_name = name.substr(0, name.size() - 2);
    EXPECT_EQ(plain_name.substr(0, prefix.size()), prefix) << name;
    EXPECT_EQ(file_bytes(ctl.dir() / name), file_bytes(ctl.flash(kFiberFlash)));
    // When both backups fall within the same second, plain_name is the first backup's file, which
    // holds flash bytes rather than "another backup", so it is checked only otherwise.
    if (plain_name != first_name) {
        EXPECT_EQ(file_bytes(ctl.dir() / plain_name), "another backup");
    }
}

TEST(Backup, AllWritesOneFilePerBoard) {
    // The blades layout has two boards, and their flash files are bladea0.flash and bladeb1.flash.
    const CtlHarness ctl("blades");
    const CtlRun r = ctl.json({"backup", "--all"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    ASSERT_EQ(r.doc["boards"].size(), 2u);
    EXPECT_EQ(file_bytes(ctl.dir() / r.doc["boards"][0]["details"]["file"].get<std::string>()),
              file_bytes(ctl.flash("bladea0.flash")));
    EXPECT_EQ(file_bytes(ctl.dir() / r.doc["boards"][1]["details"]["file"].get<std::string>()),
              file_bytes(ctl.flash("bladeb1.flash")));
}

TEST(Backup, WorkingDirectoryThatCannotTakeTheFile) {
    const CtlHarness ctl("gap");
    // An absolute FILE inside directories that do not exist fails with 16, a status separate from
    // the usage error 2.
    const CtlRun r = ctl.json({"backup", "0", (ctl.dir() / "no" / "such" / "dir" / "b.bin").string()});
    EXPECT_EQ(r.status, status_of(16));
    EXPECT_EQ(r.doc["result"], 16);
}

// ---- diff ------------------------------------------------------------------------

TEST(Diff, SectorsAndIdentityAreasThatDiffer) {
    const CtlHarness ctl("gap");
    std::string other = file_bytes(ctl.flash(kFiberFlash));
    // Comparing device 0 with its own flash file must find no differing sector.
    const CtlRun same = ctl.json({"diff", "0", ctl.flash(kFiberFlash).string()});
    EXPECT_EQ(same.status, status_of(0));
    EXPECT_EQ(same.doc["differing_sectors"], json::array());
    EXPECT_EQ(same.doc["identity"]["serial_differs"], false);

    // 7*0x10000+3 lies in sector 7, and 0x3E881C lies in sector 62, hence [7, 62] and exit status
    // 6.
    other[7 * kSector + 3] ^= 1;
    other[0x3E8000 + 0x81C] = 'Z';  // serial number
    write_bytes(ctl.dir() / "other.bin", other);
    const CtlRun r = ctl.json({"diff", "0", "other.bin"});
    EXPECT_EQ(r.status, status_of(6));
    EXPECT_EQ(r.doc["differing_sectors"], json::array({7, 62}));
    EXPECT_EQ(r.doc["identity"]["serial_differs"], true);
    EXPECT_EQ(r.doc["identity"]["macs_differ"], false);
    EXPECT_EQ(r.doc["identity"]["reserved_differs"], false);

    // The other board against the first one's flash: every identity area differs.
    const CtlRun cross = ctl.json({"diff", "2", ctl.flash(kFiberFlash).string()});
    EXPECT_EQ(cross.doc["identity"]["serial_differs"], true);
    EXPECT_EQ(cross.doc["identity"]["macs_differ"], true);
}

// ---- help and version -----------------------------------------------------------

TEST(CommandLine, HelpAndVersion) {
    const CtlHarness ctl("gap");
    const CtlRun version = ctl.run({"--version"});
    EXPECT_EQ(version.status, status_of(0));
    // Only the major version prefix is pinned.
    EXPECT_NE(version.out.find("adapterctl 1."), std::string::npos) << version.out;
    const CtlRun help = ctl.run({"help", "update"});
    EXPECT_EQ(help.status, status_of(0));
    EXPECT_NE(help.out.find("--rehearse"), std::string::npos) << help.out;
    const CtlRun all = ctl.run({"--help"});
    EXPECT_EQ(all.status, status_of(0));
    // The program's help must name every command.
    for (const char* command : {"list", "info", "verify", "backup", "diff", "update", "restore", "set-mac",
                                "update-bootrom", "journal-apply"})
        EXPECT_NE(all.out.find(command), std::string::npos) << command;
    const CtlRun bare_help = ctl.run({"help"});
    EXPECT_EQ(bare_help.status, status_of(0));
    EXPECT_EQ(bare_help.out, all.out);  // the program's help, not the help command's
    // An unknown help topic is a usage error, status 2.
    EXPECT_EQ(ctl.run({"help", "nonsense"}).status, status_of(2));
}

// A usage error says what is wrong with the command line.
struct UsageReasonCase {
    const char* name;
    std::vector<std::string> args;
    // Exact text expected both as the JSON error message and after "adapterctl: " on standard
    // error.
    std::string reason;
};

// Lets the test framework print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const UsageReasonCase& reason_case, std::ostream* out) { *out << reason_case.name; }

class UsageReasonTest : public testing::TestWithParam<UsageReasonCase> {};

TEST_P(UsageReasonTest, NamesWhatIsWrong) {
    const CtlHarness ctl("gap");
    const CtlRun r = ctl.json(GetParam().args);
    EXPECT_EQ(r.status, status_of(2)) << r.err;
    EXPECT_EQ(r.doc["error"]["message"], GetParam().reason);
    // The reason must also appear as a whole line on standard error, after lf_lines, ended by
    // "\n".
    EXPECT_NE(lf_lines(r.err).find("adapterctl: " + GetParam().reason + "\n"), std::string::npos) << r.err;
}

// The second case shows a command is recognised even after a leading option; the IFACE and FILE
// cases cover verify, update and backup.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageReasonTest,
    testing::Values(UsageReasonCase{"UnknownCommand", {"bogus"}, "unknown command 'bogus'"},
                    UsageReasonCase{"UnknownCommandAfterOptions", {"--yes", "frobnicate", "0"},
                                    "unknown command 'frobnicate'"},
                    UsageReasonCase{"VerifyWithoutTarget", {"verify"}, "verify: IFACE or --all is missing"},
                    UsageReasonCase{"UpdateWithoutTarget", {"update", "--dir", "images"},
                                    "update: IFACE or --all is missing"},
                    UsageReasonCase{"VerifyIfaceAndAll", {"verify", "0", "--all"},
                                    "verify: give IFACE or --all, not both"},
                    UsageReasonCase{"BackupAllWithAFile", {"backup", "--all", "mine.bin"},
                                    "backup --all names its files itself: give neither IFACE nor FILE"},
                    UsageReasonCase{"BackupEmptyFile", {"backup", "0", ""}, "backup: FILE is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cv::ctltest
