// update, restore, set-mac and the refusals as processes: the flows leave
// the flash verifying, touch only the board they were asked for, and a
// refused input changes nothing. The flows run with --no-rehearse here (the
// flow itself is under test); rehearsal_test.cpp and question_test.cpp go
// through the default rehearsal of each command.
#include <gtest/gtest.h>

#include "ctl_harness.h"
#include "tool_location.h"

namespace cv::ctltest {
namespace {

using nlohmann::json;

// The fiber board's flash file: each test snapshots its bytes before a command and compares them
// afterwards, proving whether that command wrote to this board.
const std::string kFiberFlash = "fiber0.flash";  // gap layout, device 0
const std::string kCableFlash = "cable1.flash";  // gap layout, device 2
// Board type numbers passed to image() and bootrom_files(). 11 also appears as brdtype in the
// descriptor texts and as the first field of mkrig's --board specs, so these must stay in step.
constexpr int kFiberType = 11;
constexpr int kCableType = 15;

// A full round trip: device 0 is updated, its identity and the cable board are checked unchanged,
// and then the backup the update wrote is restored, which must bring the fiber flash back byte for
// byte.
TEST(UpdateAndRestore, LeaveTheFlashVerifyingAndTheOtherBoardAlone) {
    const CtlHarness ctl("gap");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    // Both snapshots are taken before any command, so a later comparison catches any write,
    // including one to the board that was not named.
    const std::string fiber_before = file_bytes(ctl.flash(kFiberFlash));
    const std::string cable_before = file_bytes(ctl.flash(kCableFlash));

    // --yes skips the question and --no-rehearse skips the rehearsal, so this run exercises the
    // write flow itself. Its document reports the firmware on the board before the write and the
    // firmware of the image.
    const CtlRun update = ctl.json({"--yes", "update", "0", "--dir", "images", "--no-rehearse"});
    ASSERT_EQ(update.status, status_of(0)) << update.err;
    EXPECT_EQ(update.doc["result"], 0);
    EXPECT_EQ(update.doc["firmware_on_board"], "3.4.120");
    EXPECT_EQ(update.doc["firmware_of_image"], "3.5.0");
    EXPECT_TRUE(update.doc.contains("log"));
    // A verify of device 0 exiting with 0 after the write is what this test takes as the flash
    // "verifying".
    EXPECT_EQ(ctl.json({"verify", "0"}).status, status_of(0));
    EXPECT_EQ(ctl.json({"info", "0"}).doc["firmware"], "3.5.0");
    // The cable board, device 2, must be byte-identical, because the update named only device 0.
    EXPECT_EQ(file_bytes(ctl.flash(kCableFlash)), cable_before);
    // The serial number and MAC address stayed the board's.
    const json info = ctl.json({"info", "0"}).doc;
    EXPECT_EQ(info["serial"], "MX7A0001");
    EXPECT_EQ(info["macs"], json::array({"00:0C:D7:0B:10:01"}));

    // The update's own backup went to the working directory; restore it.
    std::string backup;
    // The backup name starts with the serial number and the pre-update firmware version, followed
    // by further text. rfind(prefix, 0) == 0 accepts only a match at position 0. If several files
    // matched, the last one iterated would win.
    for (const auto& entry : fs::directory_iterator(ctl.dir()))
        if (entry.path().filename().string().rfind("flashbackup_MX7A0001_v3.4.120_", 0) == 0)
            backup = entry.path().filename().string();
    ASSERT_FALSE(backup.empty());
    // The name reported in the document must be the file found on disk. That file must hold
    // exactly the fiber flash as it was before the update.
    EXPECT_EQ(update.doc["backup_file"], backup);
    EXPECT_EQ(file_bytes(ctl.dir() / backup), fiber_before);
    // Restore addresses the board by its interface name CV_NIC rather than device 0, so the other
    // form of address is covered too. The backup is given by its bare name, relative to the
    // working directory.
    const CtlRun restore = ctl.json({"--yes", "restore", "CV_NIC", backup, "--no-rehearse"});
    ASSERT_EQ(restore.status, status_of(0)) << restore.err;
    EXPECT_EQ(ctl.json({"verify", "0"}).status, status_of(0));
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), fiber_before);
}

// There is an image only for the fiber type, so update --all succeeds on one board and fails on
// the other. The overall result and exit status take the failing board's 16, while each board
// keeps its own result under boards.
TEST(UpdateAll, SummaryAndTheFirstFailuresStatus) {
    const CtlHarness ctl("gap");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");  // none for the cable board
    const std::string cable_before = file_bytes(ctl.flash(kCableFlash));
    const CtlRun r = ctl.json({"--yes", "update", "--all", "--dir", "images", "--no-rehearse"});
    EXPECT_EQ(r.status, status_of(16)) << r.err;
    // The expected results show the order: entry 0 is the fiber board, which had an image, and
    // entry 1 is the cable board, which gets 16.
    ASSERT_EQ(r.doc["boards"].size(), 2u);
    EXPECT_EQ(r.doc["boards"][0]["result"], 0);
    EXPECT_EQ(r.doc["boards"][1]["result"], 16);
    EXPECT_EQ(r.doc["result"], 16);
    // The board that failed keeps its flash, and verify --all still passes for both boards.
    EXPECT_EQ(file_bytes(ctl.flash(kCableFlash)), cable_before);
    EXPECT_EQ(ctl.json({"verify", "--all"}).status, status_of(0));
}

// Two boards of one type with one serial number (clones), devices 0 and 1.
void make_clone_rig(const CtlHarness& ctl) {
    // Removes the rig the harness built, so that mkrig writes a fresh one holding only the two
    // clones.
    fs::remove_all(ctl.rig());
    e2e::ProcessRequest request;
    request.program = e2e::tool_path("mkrig");
    // Both specs use type 11 and serial MX7A0001 and differ only in the last field, the device
    // number 0 or 1.
    request.args = {ctl.rig().string(), "--board", "11:MX7A0001:0", "--board", "11:MX7A0001:1"};
    const e2e::ProcessResult result = e2e::run_process(request);
    // ASSERT inside a void helper returns only from the helper, so the calling test carries on
    // even after a failure here.
    ASSERT_EQ(result.status, 0u) << result.out << result.err;
}

// Clones updated within one second want one backup name: each board's
// backup is its own file, named in its JSON document, holding its flash.
TEST(UpdateAll, ClonesKeepABackupEachUnderTheNameReported) {
    // The harness starts from the "fiber" rig, which make_clone_rig then replaces; fiber0.flash
    // and fiber1.flash are the two clones' flashes.
    const CtlHarness ctl("fiber");
    make_clone_rig(ctl);
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    // before[i] holds board i's flash and is matched with boards[i] of the JSON document below.
    const std::string before[2] = {file_bytes(ctl.flash("fiber0.flash")), file_bytes(ctl.flash("fiber1.flash"))};
    const CtlRun r = ctl.json({"--yes", "update", "--all", "--dir", "images", "--no-rehearse"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    ASSERT_EQ(r.doc["boards"].size(), 2u);
    std::string names[2];
    for (int board = 0; board < 2; ++board) {
        // value("backup_file", "") yields an empty string when details lacks the key, so a missing
        // name fails the prefix check instead of throwing.
        names[board] = r.doc["boards"][board]["details"].value("backup_file", "");
        // rfind(prefix, 0) returns 0 only when the name starts with the prefix; otherwise it
        // returns npos, and the message prints the name.
        ASSERT_EQ(names[board].rfind("flashbackup_MX7A0001_v3.4.120_", 0), 0u) << names[board];
        // Each backup must hold its own board's flash, not its clone's.
        EXPECT_TRUE(file_bytes(ctl.dir() / names[board]) == before[board]) << "board " << board;
    }
    // Distinct names show that the second backup did not overwrite the first, even though serial
    // and version are the same.
    EXPECT_NE(names[0], names[1]);
}

// The cable board's flash file is passed as the backup for device 0. The flow refuses it with 5
// and writes nothing to the fiber flash.
TEST(RestoreOfAnotherBoardsBackup, RefusedByTheFlowWithFiveAndNothingWritten) {
    const CtlHarness ctl("gap");
    const std::string fiber_before = file_bytes(ctl.flash(kFiberFlash));
    const CtlRun r = ctl.json({"--yes", "restore", "0", ctl.flash(kCableFlash).string(), "--no-rehearse"});
    EXPECT_EQ(r.status, status_of(5)) << r.err;
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), fiber_before);
}

// On the "blades" rig, device 3 (CV_NIC3) reports two MACs. set-mac must replace only entry 1,
// keeping entry 0, the serial number and bladea0.flash unchanged.
TEST(SetMac, ProgramsThePortsSlotOnly) {
    const CtlHarness ctl("blades");
    const std::string a_before = file_bytes(ctl.flash("bladea0.flash"));
    // The address is given as twelve bare hex digits; info reports it colon-separated in
    // uppercase.
    const CtlRun r = ctl.json({"--yes", "set-mac", "CV_NIC3", "000CD7AABBCC", "--no-rehearse"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    const json info = ctl.json({"info", "3"}).doc;
    EXPECT_EQ(info["macs"], json::array({"00:0C:D7:0E:20:01", "00:0C:D7:AA:BB:CC"}));
    EXPECT_EQ(info["serial"], "VM4B0011");
    EXPECT_EQ(file_bytes(ctl.flash("bladea0.flash")), a_before);
    EXPECT_EQ(ctl.json({"verify", "3"}).status, status_of(0));
}

// The forms of a MAC address the tool itself prints are taken as input.
class SetMacFormTest : public testing::TestWithParam<const char*> {};

// There is no --no-rehearse here, so each form also passes through the default rehearsal.
// mac_to_program is always the colon form, whatever form was typed.
TEST_P(SetMacFormTest, ProgramsTheAddressWhateverItsForm) {
    const CtlHarness ctl("blades");
    const CtlRun r = ctl.json({"--yes", "set-mac", "CV_NIC3", GetParam()});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_EQ(r.doc["mac_to_program"], "00:0C:D7:AA:BB:CC");
    EXPECT_EQ(ctl.json({"info", "3"}).doc["macs"][1], "00:0C:D7:AA:BB:CC");
}

// The name generator maps index 0 to Colon, index 1 to Dash and every other index to Bare. A new
// value needs its own name added here to keep test names unique.
INSTANTIATE_TEST_SUITE_P(Forms, SetMacFormTest,
                         testing::Values("00:0C:D7:AA:BB:CC", "00-0c-d7-aa-bb-cc", "000cd7AABBCC"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Colon" : info.index == 1 ? "Dash" : "Bare"); });

// A MAC address another port carries (on this board or another) is
// refused with 2 and the port named, unless --force.
TEST(SetMac, AnAddressAnotherPortCarriesIsRefusedUnlessForced) {
    const CtlHarness ctl("blades");
    const std::string a_before = file_bytes(ctl.flash("bladea0.flash"));
    const std::string b_before = file_bytes(ctl.flash("bladeb1.flash"));
    // The taken addresses are device 0's port, on another board, and device 2's port, which shares
    // a board with device 3 according to the comment above.
    const std::string other_board_port = ctl.json({"info", "0"}).doc["port"]["mac"];
    const std::string same_board_port = ctl.json({"info", "2"}).doc["port"]["mac"];
    // Each taken address must be refused with 2 and a message pointing at --force, leaving both
    // blade flashes unchanged.
    for (const std::string& taken : {other_board_port, same_board_port}) {
        const CtlRun r = ctl.json({"--yes", "set-mac", "3", taken});
        EXPECT_EQ(r.status, status_of(2)) << r.err;
        EXPECT_NE(r.doc["error"]["message"].get<std::string>().find("already; give --force"), std::string::npos)
            << r.doc;
    }
    EXPECT_EQ(file_bytes(ctl.flash("bladea0.flash")), a_before);
    EXPECT_EQ(file_bytes(ctl.flash("bladeb1.flash")), b_before);
    // Its own address again is no clash.
    const std::string own = ctl.json({"info", "3"}).doc["port"]["mac"];
    EXPECT_EQ(ctl.json({"--yes", "set-mac", "3", own}).status, status_of(0));
    // With --force, the address device 2 carries is written to device 3 as well, so afterwards
    // both ports hold it.
    const CtlRun forced = ctl.json({"--yes", "set-mac", "3", same_board_port, "--force"});
    EXPECT_EQ(forced.status, status_of(0)) << forced.err;
    EXPECT_EQ(ctl.json({"info", "3"}).doc["macs"][1], same_board_port);
}

// A --rehearse run first predicts the bootrom update without writing. The real run must then touch
// exactly the sectors the rehearsal listed.
TEST(UpdateBootrom, InstallsTheDescriptorsVersionAsItsRehearsalForetold) {
    const CtlHarness ctl("gap");
    // Supplies the bootrom.txt used below for the fiber board type.
    ctl.bootrom_files(kFiberType);
    const std::string before = file_bytes(ctl.flash(kFiberFlash));
    const std::string cable_before = file_bytes(ctl.flash(kCableFlash));
    const CtlRun rehearsal = ctl.json({"update-bootrom", "0", "bootrom.txt", "--rehearse"});
    ASSERT_EQ(rehearsal.status, status_of(0)) << rehearsal.err;
    EXPECT_EQ(rehearsal.doc["rehearsal"]["identity_kept"], true);
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), before);

    const CtlRun r = ctl.json({"--yes", "update-bootrom", "CV_NIC", "bootrom.txt", "--no-rehearse"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    // The bootrom version installed is the descriptor's version, 2.1.7.
    EXPECT_EQ(ctl.json({"info", "0"}).doc["bootrom"], "2.1.7");
    EXPECT_EQ(ctl.json({"verify", "0"}).status, status_of(0));
    // changed_sectors compares the flash bytes before and after; the list must equal the
    // rehearsal's changed_sectors read as vector<int>.
    EXPECT_EQ(rehearsal.doc["rehearsal"]["changed_sectors"].get<std::vector<int>>(),
              changed_sectors(before, file_bytes(ctl.flash(kFiberFlash))));
    EXPECT_EQ(file_bytes(ctl.flash(kCableFlash)), cable_before);
}

// A file that does not fit in sector 0 at its address is a bad value of
// the descriptor (31), not a missing file (16); nothing is written.
TEST(UpdateBootrom, AFileThatDoesNotFitInSectorZeroIs31) {
    const CtlHarness ctl("gap");
    // part.bin is 64 bytes and big.bin is 0x10000 bytes; the descriptors below place them.
    write_bytes(ctl.dir() / "part.bin", std::string(64, '\x5A'));
    write_bytes(ctl.dir() / "big.bin", std::string(0x10000, '\x5A'));
    const std::string before = file_bytes(ctl.flash(kFiberFlash));
    // The three cases: the 64-byte file at 0xFFF0 would end at 0x10030, the same file starts at
    // 0x20000, and the 0x10000-byte file starts at address 0. Each must give 31 and the fit
    // message.
    for (const std::string pair : {"addr=0xFFF0\nfile=part.bin\n", "addr=0x20000\nfile=part.bin\n",
                                   "addr=0\nfile=big.bin\n"}) {
        // Every descriptor shares brdtype 11 and version 2.1.7; only addr and file vary between
        // cases.
        write_bytes(ctl.dir() / "bootrom.txt", "brdtype=11\nversion=2.1.7\n" + pair);
        const CtlRun r = ctl.json({"--yes", "update-bootrom", "0", "bootrom.txt"});
        EXPECT_EQ(r.status, status_of(31)) << pair << r.err;
        EXPECT_EQ(r.doc["result"], 31);
        EXPECT_NE(r.doc["error"]["message"].get<std::string>().find("does not fit in sector 0"), std::string::npos)
            << r.doc;
        EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), before);
    }
    // A file that is missing is still 16.
    write_bytes(ctl.dir() / "bootrom.txt", "brdtype=11\nversion=2.1.7\naddr=0\nfile=none.bin\n");
    // An address of 0 with a file that does not exist still gives 16, so the two failures stay
    // distinct.
    EXPECT_EQ(ctl.json({"--yes", "update-bootrom", "0", "bootrom.txt"}).status, status_of(16));
}

TEST(JournalApply, ABareCopyOfSector62IsAppliedOnlyWhenTheSectorHoldsItAlready) {
    const CtlHarness ctl("gap");
    const std::string before = file_bytes(ctl.flash(kFiberFlash));
    // 0x3E0000 = 62 × 0x10000, so these 0x10000 bytes are sector 62 of the fiber flash. same.bin
    // is an exact copy of it.
    std::string sector = before.substr(0x3E0000, 0x10000);
    write_bytes(ctl.dir() / "same.bin", sector);
    // Offset 0x8000 + 0x81C within the copy is changed; the comment here takes it as the serial
    // number.
    sector[0x8000 + 0x81C] = 'Z';  // another serial number
    write_bytes(ctl.dir() / "other.bin", sector);

    // same.bin matches what sector 62 already holds, so it is applied with 0. other.bin differs
    // and is refused with 5, and its document still names the command.
    const CtlRun same = ctl.json({"--yes", "journal-apply", "0", "same.bin", "--no-rehearse"});
    EXPECT_EQ(same.status, status_of(0)) << same.err;
    const CtlRun other = ctl.json({"--yes", "journal-apply", "0", "other.bin", "--no-rehearse"});
    EXPECT_EQ(other.status, status_of(5)) << other.err;
    EXPECT_EQ(other.doc["command"], "journal-apply");
    // The flash is unchanged after both runs: the first wrote identical bytes and the second wrote
    // nothing.
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), before);
}

// The flow's reason of a refusal is in the output and the document, and
// --force (which the reason points at) writes it; what it writes is shown
// (the journal's serial number, MAC addresses and the sector); the file
// stays where the operator named it.
TEST(JournalApply, RefusalNamesTheReasonAndForceWritesAJournalKeptElsewhere) {
    const CtlHarness ctl("gap");
    const std::string before = file_bytes(ctl.flash(kFiberFlash));
    std::string sector = before.substr(0x3E0000, 0x10000);
    // XOR with the nonzero 0x5A always changes byte 0x8C05, whatever its value. The serial area
    // stays as it was, so the reason must not mention another serial number.
    sector[0x8C00 + 5] ^= 0x5A;  // the VPD area differs: other data in sector 62
    fs::create_directories(ctl.dir() / "kept");
    write_bytes(ctl.dir() / "kept" / "copy.bin", sector);
    // The copy lives in a subdirectory and is named by its full path, so its survival at that path
    // can be checked afterwards.
    const std::string copy = (ctl.dir() / "kept" / "copy.bin").string();

    const CtlRun refused = ctl.json({"--yes", "journal-apply", "0", copy});
    EXPECT_EQ(refused.status, status_of(5)) << refused.err;
    const std::string why = refused.doc["error"]["message"];
    EXPECT_NE(why.find("Not written: "), std::string::npos) << why;
    EXPECT_EQ(why.find("another serial number"), std::string::npos) << why;
    EXPECT_NE(refused.err.find(why), std::string::npos) << refused.err;
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), before);

    // Even when refused, the document shows what would be written: the journal's serial number and
    // its sector list [62].
    EXPECT_EQ(refused.doc["journal"]["serial"], "MX7A0001");
    EXPECT_EQ(refused.doc["journal"]["sectors"], json::array({62}));

    // A plain run, not JSON, so the human-readable lines can be matched; the output passes through
    // lf_lines before lines ending in \n are searched.
    CtlRun forced = ctl.run({"--yes", "journal-apply", "0", copy, "--force"});
    forced.out = lf_lines(forced.out);
    EXPECT_EQ(forced.status, status_of(0)) << forced.err;
    EXPECT_NE(forced.out.find("Serial number of journal  : MX7A0001\n"), std::string::npos) << forced.out;
    EXPECT_NE(forced.out.find("MAC address of port 0     : 00:0C:D7:0B:10:01\n"), std::string::npos) << forced.out;
    EXPECT_NE(forced.out.find("Writes                    : sector 62"), std::string::npos) << forced.out;
    // 0x3E8C05 = 0x3E0000 + 0x8C05, the flipped byte, which now holds the copy's value.
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash))[0x3E8C05], sector[0x8C05]);
    // Applying the journal leaves the operator's file in place.
    EXPECT_TRUE(fs::exists(copy));
}

// ---- no terminal to ask on --------------------------------------------------

#ifndef _WIN32
// The test programs start adapterctl in a session of its own, without a
// controlling terminal (the harness's processes): without --yes every
// changing command is refused with 18 and one line, before its rehearsal,
// whatever standard input holds.
struct NoTerminalCase {
    // Used by the name generator, so each value must be a unique, valid test name.
    const char* name;
    // The command line, deliberately without --yes.
    std::vector<std::string> args;
};

class NoTerminalTest : public testing::TestWithParam<NoTerminalCase> {};

TEST_P(NoTerminalTest, RefusedWith18AndOneLineTheBoardUntouched) {
    const CtlHarness ctl("gap");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    write_bytes(ctl.dir() / "bootrom.txt", "brdtype=11\nversion=2.1.7\n");
    const std::string fiber = file_bytes(ctl.flash(kFiberFlash));
    // own.bin is the fiber flash itself and same.bin its sector 62. Every argument therefore names
    // an existing file, leaving the missing terminal as the only reason to refuse.
    write_bytes(ctl.dir() / "own.bin", fiber);
    write_bytes(ctl.dir() / "same.bin", fiber.substr(0x3E0000, 0x10000));
    const std::string cable = file_bytes(ctl.flash(kCableFlash));

    // Plain run with "y\n" on standard input: that answer is not taken as consent. Exactly one
    // line goes to standard error and nothing to standard output.
    const CtlRun plain = ctl.run(GetParam().args, {}, "y\n");
    EXPECT_EQ(plain.status, status_of(18));
    EXPECT_EQ(plain.err, "adapterctl: no terminal to ask on: give --yes to change the board without a question\n");
    EXPECT_EQ(plain.out, "");

    const CtlRun json = ctl.json(GetParam().args);
    EXPECT_EQ(json.status, status_of(18));
    EXPECT_EQ(json.doc["error"]["kind"], "declined");
    EXPECT_EQ(json.doc["error"]["message"], "no terminal to ask on: give --yes to change the board without a question");
    // No rehearsal key: the refusal comes before the rehearsal runs.
    EXPECT_FALSE(json.doc.contains("rehearsal"));
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), fiber);
    EXPECT_EQ(file_bytes(ctl.flash(kCableFlash)), cable);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NoTerminalTest,
    testing::Values(NoTerminalCase{"Update", {"update", "0", "--dir", "images"}},
                    NoTerminalCase{"UpdateAll", {"update", "--all", "--dir", "images"}},
                    NoTerminalCase{"Restore", {"restore", "0", "own.bin"}},
                    NoTerminalCase{"SetMac", {"set-mac", "0", "000CD7AABBCC"}},
                    NoTerminalCase{"UpdateBootrom", {"update-bootrom", "0", "bootrom.txt"}},
                    NoTerminalCase{"JournalApply", {"journal-apply", "0", "same.bin"}}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// Each changing command names its rehearsal flags, the older name too.
TEST(CommandLine, EveryChangingCommandTakesTheRehearsalFlags) {
    const CtlHarness ctl("gap");
    for (const char* command : {"update", "restore", "set-mac", "update-bootrom", "journal-apply"}) {
        // Each changing command's help must list both rehearsal flags, with the two spellings of
        // rehearse-only together.
        const CtlRun help = ctl.run({"help", command});
        EXPECT_EQ(help.status, status_of(0)) << command;
        EXPECT_NE(help.out.find("--rehearse-only,--rehearse"), std::string::npos) << command << "\n" << help.out;
        EXPECT_NE(help.out.find("--no-rehearse"), std::string::npos) << command << "\n" << help.out;
    }
}

// ---- refusals -------------------------------------------------------------------

struct RefusalCase {
    // Used by the name generator, so each value must be a unique, valid test name.
    const char* name;
    std::vector<std::string> args;
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, UsageErrorWithEveryFlashUntouched) {
    const CtlHarness ctl("gap");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    // short.bin, 1000 bytes of 0xFF, serves the ShortBackup case. bootrom.txt holds a line with no
    // '='.
    write_bytes(ctl.dir() / "short.bin", std::string(1000, '\xFF'));
    write_bytes(ctl.dir() / "bootrom.txt", "brdtype 11\n");
    const std::string fiber = file_bytes(ctl.flash(kFiberFlash));
    const std::string cable = file_bytes(ctl.flash(kCableFlash));
    // --json and --yes come before the command. ctl.run is used instead of ctl.json, so output
    // that fails to parse is reported by the assertion below rather than thrown.
    std::vector<std::string> args{"--json", "--yes"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CtlRun r = ctl.run(args);
    EXPECT_EQ(r.status, status_of(2)) << r.out << r.err;
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), fiber);
    EXPECT_EQ(file_bytes(ctl.flash(kCableFlash)), cable);
    // Even a command line that does not parse gives the document --json promises.
    const json doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["exit_status"], 2);
    EXPECT_EQ(doc["meaning"], "usage error");
    EXPECT_EQ(doc["error"]["kind"], "usage");
    EXPECT_FALSE(doc["error"]["message"].get<std::string>().empty());
}

// In the gap rig device 1 is absent between 0 and 2. A first octet of 01 sets the group bit.
// --force is not an option of update. The log's directory does not exist.
INSTANTIATE_TEST_SUITE_P(
    BadInput, RefusalTest,
    testing::Values(RefusalCase{"AbsentDeviceInTheGap", {"update", "1", "--dir", "images"}},
                    RefusalCase{"DeviceNumberOutOfRange", {"update", "7", "--dir", "images"}},
                    RefusalCase{"UnknownInterfaceName", {"set-mac", "CV_NIC9", "000CD7AABBCC"}},
                    RefusalCase{"MacNotHex", {"set-mac", "0", "000CD7AABBZZ"}},
                    RefusalCase{"MacTooShort", {"set-mac", "0", "000CD7"}},
                    RefusalCase{"GroupMac", {"set-mac", "0", "010CD7AABBCC"}},
                    RefusalCase{"ZeroMac", {"set-mac", "0", "000000000000"}},
                    RefusalCase{"MissingBackup", {"restore", "0", "nothing.bin"}},
                    RefusalCase{"ShortBackup", {"restore", "0", "short.bin"}},
                    RefusalCase{"MissingDescriptor", {"update-bootrom", "0", "nothing.txt"}},
                    RefusalCase{"MissingJournal", {"journal-apply", "0", "nothing.journal"}},
                    RefusalCase{"MissingImageDirectory", {"update", "0", "--dir", "nowhere"}},
                    RefusalCase{"IfaceAndAll", {"update", "0", "--all"}},
                    RefusalCase{"NeitherIfaceNorAll", {"verify"}},
                    RefusalCase{"RehearseAndNoRehearse", {"update", "0", "--rehearse", "--no-rehearse"}},
                    RefusalCase{"RehearseOnlyAndNoRehearse", {"restore", "0", "short.bin", "--no-rehearse", "--rehearse-only"}},
                    RefusalCase{"UnknownCommand", {"erase", "0"}},
                    RefusalCase{"MissingArgument", {"restore", "0"}},
                    RefusalCase{"UnknownOption", {"update", "0", "--force"}},
                    RefusalCase{"LogThatCannotBeWritten", {"--log", "no/such/dir/run.log", "update", "0", "--dir", "images"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cv::ctltest
