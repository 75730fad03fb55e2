// The JSON contract as a script sees it: one valid UTF-8 document whatever
// the driver, the files or the arguments hold, with `schema`,
// `tool_version` and an `error` object on every failure; help and the
// version as documents; a document that cannot be written exits 125; the
// exit statuses a script tells apart (no adapter, rig unreadable, diff);
// a table of hostile inputs (names and paths that are not UTF-8, missing
// and repeated names, clones, no adapter, an output that cannot be
// written), each leaving the boards untouched.
#include <gtest/gtest.h>

#include <map>

#include "ctl_harness.h"
#include "process_runner.h"
#include "tool_location.h"

namespace cv::ctltest {
namespace {

using nlohmann::json;

// Flash file of the gap rig's board at device 0. Tests compare its bytes before and after a
// command, and diffing device 0 against it gives no difference.
const std::string kFiberFlash = "fiber0.flash";  // gap layout, device 0
// Flash file of the gap rig's board at device 2. Diffing device 0 against it gives status 6.
const std::string kCableFlash = "cable1.flash";  // gap layout, device 2
// Holds single bytes above 0x7F, which are not valid UTF-8 on their own. The literal is split
// after each hex escape so that the letter after it, such as the b in "ble", is not read as a
// further hex digit.
const std::string kLatin1Name = "Corvel C\xE2" "ble r\xE9" "seau";  // Latin-1
// Lowercase hex of every byte of kLatin1Name, as the tool is expected to report it in
// interface_hex.
const std::string kLatin1NameHex = "436f7276656c2043e2626c652072e973656175";

// Replaces the cable board's adapter name in the rig with `name`.
void rename_cable_port(const CtlHarness& ctl, const std::string& name) {
    // Only the first occurrence of the cable board's name line is replaced, so the fiber board
    // keeps its own name.
    std::string rig = file_bytes(ctl.rig() / "rig.txt");
    const std::string old_line = "name Corvel 10G Cable Network Adapter";
    const std::size_t at = rig.find(old_line);
    // An ASSERT in a void helper ends only the helper. The failure is still recorded, and the
    // calling test goes on.
    ASSERT_NE(at, std::string::npos);
    rig.replace(at, old_line.size(), "name " + name);
    write_bytes(ctl.rig() / "rig.txt", rig);
}

bool has_byte(const std::string& text, char byte) { return text.find(byte) != std::string::npos; }

// These are the fields every document must carry: schema 2, a string tool_version, the exit status
// repeated inside, and an error object exactly when that status is not 0, with a message that is
// not empty.
void expect_envelope(const json& doc, int exit_status) {
    EXPECT_EQ(doc["schema"], 2);
    EXPECT_TRUE(doc["tool_version"].is_string());
    EXPECT_EQ(doc["exit_status"], exit_status);
    // Printing the whole document makes a mismatch readable in the test log.
    EXPECT_EQ(doc.contains("error"), exit_status != 0) << doc.dump();
    if (exit_status != 0) {
        EXPECT_FALSE(doc["error"]["message"].get<std::string>().empty());
    }
}

TEST(JsonContract, AdapterNameNotUtf8GivesOneDocumentWithTheRawBytesAsHex) {
    const CtlHarness ctl("gap");
    rename_cable_port(ctl, kLatin1Name);
    const CtlRun list = ctl.json({"list"});
    ASSERT_EQ(list.status, status_of(0)) << list.err;
    expect_envelope(list.doc, 0);
    // Board 1 of the list is the cable board renamed above. Its first port must carry both the
    // repaired name and the raw bytes as hex.
    const json& port = list.doc["boards"][1]["ports"][0];
    // Each byte that is not UTF-8 becomes one U+FFFD, so the two Latin-1 bytes give two
    // replacement characters.
    EXPECT_EQ(port["interface"], "Corvel C\uFFFDble r\uFFFDseau");
    EXPECT_EQ(port["interface_hex"], kLatin1NameHex);
    // interface_hex appears only when the name needed repair, and the fiber board's plain name has
    // none.
    EXPECT_FALSE(list.doc["boards"][0]["ports"][0].contains("interface_hex"));
    // info reaches the same port through device 2 and must report the same hex as list.
    const CtlRun info = ctl.json({"info", "2"});
    EXPECT_EQ(info.status, status_of(0)) << info.err;
    EXPECT_EQ(info.doc["port"]["interface_hex"], port["interface_hex"]);
    // The human text is UTF-8 too: the bytes replaced.
    const CtlRun human = ctl.run({"list"});
    // The raw 0xE9 byte must not reach the human output. The next check expects the UTF-8 bytes EF
    // BF BD of U+FFFD in its place.
    EXPECT_FALSE(has_byte(human.out, '\xE9')) << human.out;
    EXPECT_NE(human.out.find("r\xEF\xBF\xBDseau"), std::string::npos) << human.out;
}

TEST(JsonContract, LogPathNotUtf8StillGivesTheDocumentOfTheUpdate) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows command line carries no raw bytes: the code page decodes them";
#endif
    const CtlHarness ctl("gap");
    // Makes an image with firmware 3.5.0 in the images folder. Update 0 below installs it, as
    // firmware_of_image shows, so the document comes from a real update.
    ctl.image(11, "3.5.0", ctl.dir() / "images");
    // The log file name holds a byte that is not UTF-8, so the path cannot appear as it stands in
    // the document.
    const std::string log = (ctl.dir() / "run\xE9.log").string();
    const CtlRun r = ctl.json({"-y", "--log", log, "update", "0", "--dir", "images"});
    ASSERT_EQ(r.status, status_of(0)) << r.out << r.err;
    expect_envelope(r.doc, 0);
    EXPECT_EQ(r.doc["firmware_of_image"], "3.5.0");
    EXPECT_TRUE(r.doc["backup_file"].is_string());
    // The raw path comes back as hex. Only its last 16 hex digits are checked: the eight bytes r,
    // u, n, E9, ., l, o, g. The folder part depends on the test directory.
    const std::string log_hex = r.doc["log_hex"];
    EXPECT_EQ(log_hex.substr(log_hex.size() - 16), "72756ee92e6c6f67");  // "run\xE9.log"
    // The log is created under the raw-byte name itself, not under a repaired one.
    EXPECT_TRUE(fs::exists(log));
}

TEST(JsonContract, HelpAndVersionAsDocuments) {
    const CtlHarness ctl("gap");
    // Under --json, --version answers with a document whose version equals tool_version and whose
    // text is the plain --version output.
    const CtlRun version = ctl.json({"--version"});
    EXPECT_EQ(version.status, status_of(0));
    expect_envelope(version.doc, 0);
    EXPECT_EQ(version.doc["command"], "version");
    EXPECT_EQ(version.doc["version"], version.doc["tool_version"]);
    EXPECT_EQ(version.doc["text"], lf_lines(ctl.run({"--version"}).out));
    // Four spellings of help, general and per command, must each give a help document. Its text
    // must equal the human output of the same arguments passed through lf_lines.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"help"}, {"help", "update"}, {"update", "--help"}}) {
        const CtlRun help = ctl.json(args);
        EXPECT_EQ(help.status, status_of(0)) << help.err;
        EXPECT_EQ(help.doc["command"], "help");
        EXPECT_EQ(help.doc["text"], lf_lines(ctl.run(args).out)) << args.back();
    }
    // An unknown help topic is a usage error with status 2, still delivered as a document.
    const CtlRun unknown = ctl.json({"help", "nonsense"});
    EXPECT_EQ(unknown.status, status_of(2));
    expect_envelope(unknown.doc, 2);
    EXPECT_EQ(unknown.doc["error"]["kind"], "usage");
}

TEST(JsonContract, UpdateAllWithAMissingDirectoryIsOneUsageError) {
    const CtlHarness ctl("gap");
    // Kept so the test can prove that the failed run wrote nothing to the board.
    const std::string fiber = file_bytes(ctl.flash(kFiberFlash));
    // --all with a folder that does not exist must fail once as a whole, before any board is
    // visited, not once per board.
    const CtlRun r = ctl.json({"-y", "update", "--all", "--dir", "missing"});
    EXPECT_EQ(r.status, status_of(2));
    expect_envelope(r.doc, 2);
    EXPECT_EQ(r.doc["error"]["message"], "update: missing is not a directory");
    // The document has no per-board results, because the error comes before the boards are
    // visited.
    EXPECT_FALSE(r.doc.contains("boards"));
    std::size_t mentions = 0;
    // Each search starts one past the last hit, so every occurrence on standard error is counted.
    // A message repeated per board would give a count above 1.
    for (std::size_t at = r.err.find("is not a directory"); at != std::string::npos;
         at = r.err.find("is not a directory", at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 1u) << r.err;
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), fiber);
}

TEST(JsonContract, FailedFlowCarriesAnErrorObject) {
    const CtlHarness ctl("gap");
    // The folder "." holds no image for device 0, so the update flow fails with status 16 and
    // error kind result.
    const CtlRun r = ctl.json({"-y", "update", "0", "--dir", "."});  // no image there
    EXPECT_EQ(r.status, status_of(16)) << r.err;
    expect_envelope(r.doc, 16);
    EXPECT_EQ(r.doc["error"]["kind"], "result");
    // The same failure over --all: the top-level message names the failing board's serial, and
    // each board entry carries its own error object.
    const CtlRun all = ctl.json({"-y", "update", "--all", "--dir", "."});
    expect_envelope(all.doc, 16);
    EXPECT_NE(all.doc["error"]["message"].get<std::string>().find("MX7A0001"), std::string::npos);
    EXPECT_EQ(all.doc["boards"][0]["error"]["kind"], "result");
}

// ---- hostile inputs ---------------------------------------------------------------

constexpr const char* kFiberName = "Corvel 10G Fiber Network Adapter";

// Rig variants for the hostile cases. All but clones start from the gap rig.
enum class HostileRig { gap, latin1_name, shared_name, clones, no_adapter };

// A rig of `kind`; the flash files it holds.
CtlHarness hostile_harness(HostileRig kind) {
    // Both boards are built with serial MX7A0001, so a serial: selector matches two boards and
    // must be refused with status 2.
    if (kind == HostileRig::clones) return CtlHarness(RigBoards{{"11:MX7A0001:0", "11:MX7A0001:1"}});
    CtlHarness ctl("gap");
    if (kind == HostileRig::latin1_name) rename_cable_port(ctl, kLatin1Name);
    // Gives the cable board the fiber board's name, so selecting a board by that name is
    // ambiguous.
    if (kind == HostileRig::shared_name) rename_cable_port(ctl, kFiberName);  // two boards, one name
    // A rig file with only a comment line still loads but lists no board, which gives status 3. A
    // rig that cannot be parsed gives 4 instead.
    if (kind == HostileRig::no_adapter) write_bytes(ctl.rig() / "rig.txt", "# a machine without an adapter\n");
    return ctl;
}

// Every flash file of the rig, by name.
std::map<std::string, std::string> flash_contents(const CtlHarness& ctl) {
    // Keying a sorted map by file name means two snapshots compare equal only when the same flash
    // files exist with the same bytes.
    std::map<std::string, std::string> flashes;
    for (const auto& entry : fs::directory_iterator(ctl.rig()))
        if (entry.path().extension() == ".flash") flashes[entry.path().filename().string()] = file_bytes(entry.path());
    return flashes;
}

// One row of the hostile table: the rig, the arguments, which run with --json added, and the exit
// status expected.
struct HostileCase {
    std::string name;
    HostileRig rig;
    std::vector<std::string> args;
    int status;
    bool raw_bytes = false;    // the arguments carry bytes that are not UTF-8 (not on a Windows command line)
    bool stdout_full = false;  // standard output is /dev/full (POSIX)
};

// gtest prints a parameter through PrintTo. Printing only the name keeps raw argument bytes out of
// the test log.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileInputs : public testing::TestWithParam<HostileCase> {};

// Whatever the rig, the files and the arguments hold, adapterctl --json
// writes one document (checked against its schema after the tests) with
// the documented exit status, and a command that failed or only reads
// leaves every board's flash as it was.
TEST_P(HostileInputs, OneDocumentTheDocumentedStatusAndTheBoardsUntouched) {
    const HostileCase& c = GetParam();
#ifdef _WIN32
    if (c.raw_bytes || c.stdout_full) GTEST_SKIP() << "raw argument bytes and /dev/full are POSIX cases";
#endif
    const CtlHarness ctl = hostile_harness(c.rig);
    // An image is present for every case, so a case that expects failure must fail in spite of it.
    ctl.image(11, "3.5.0", ctl.dir() / "images");
    // Snapshot taken before the run. Every case, failing or not, must leave it unchanged.
    const auto before = flash_contents(ctl);
    if (c.stdout_full) {
        // exec replaces the shell, so the status seen is the tool's own. "$0" is the tool path,
        // passed as the first argument after the command string.
        std::string command = "exec \"$0\" --json --log run.log";
        // Wrapping each argument in single quotes makes the shell pass spaces and raw bytes
        // through as one word.
        for (const std::string& arg : c.args) command += " '" + arg + "'";
        e2e::ProcessRequest request;
        request.program = "/bin/sh";
        // Writes to /dev/full fail with ENOSPC, so the tool cannot write its document and must
        // exit 125 and say so on standard error.
        request.args = {"-c", command + " >/dev/full", e2e::tool_path("adapterctl").string()};
        request.env = {{"CV_NIC_SIM", ctl.rig().string()}};
        request.working_dir = ctl.dir();
        const e2e::ProcessResult r = e2e::run_process(request);
        EXPECT_EQ(r.status, status_of(c.status)) << r.err;
        EXPECT_NE(r.err.find("adapterctl: standard output could not be written"), std::string::npos) << r.err;
    } else {
        const CtlRun r = ctl.json(c.args);
        EXPECT_EQ(r.status, status_of(c.status)) << r.out << r.err;
        expect_envelope(r.doc, c.status);
        // A failed run must also give an error kind that a script can branch on.
        if (c.status != 0) {
            EXPECT_TRUE(r.doc["error"]["kind"].is_string()) << r.out;
        }
    }
    EXPECT_EQ(flash_contents(ctl), before);
}

// Argument holding a byte that is not UTF-8. The cases append suffixes to it to make file names
// and other words.
const std::string kLatin1Arg = "r\xE9seau";

// Each case name also serves as the gtest test name through the closing lambda, so names must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInputs,
    testing::Values(
        // Adapter names from the driver that are not UTF-8.
        HostileCase{"Latin1NameList", HostileRig::latin1_name, {"list"}, 0},
        HostileCase{"Latin1NameVerifyAll", HostileRig::latin1_name, {"verify", "--all"}, 0},
        HostileCase{"Latin1NameByName", HostileRig::latin1_name, {"info", kLatin1Name}, 0, true},
        HostileCase{"Latin1NameUpdateWithoutImage", HostileRig::latin1_name, {"-y", "update", "2", "--dir", "images"}, 16},
        // Paths and arguments that are not UTF-8.
        HostileCase{"Latin1BackupFile", HostileRig::gap, {"backup", "0", kLatin1Arg + ".bin"}, 0, true},
        HostileCase{"Latin1DiffFile", HostileRig::gap, {"diff", "0", kLatin1Arg}, 2, true},
        HostileCase{"Latin1RestoreFile", HostileRig::gap, {"-y", "restore", "0", kLatin1Arg}, 2, true},
        HostileCase{"Latin1ImageDir", HostileRig::gap, {"-y", "update", "0", "--dir", kLatin1Arg}, 2, true},
        HostileCase{"Latin1Descriptor", HostileRig::gap, {"-y", "update-bootrom", "0", kLatin1Arg}, 2, true},
        HostileCase{"Latin1Journal", HostileRig::gap, {"-y", "journal-apply", "0", kLatin1Arg}, 2, true},
        HostileCase{"Latin1Mac", HostileRig::gap, {"-y", "set-mac", "0", kLatin1Arg}, 2, true},
        HostileCase{"Latin1Iface", HostileRig::gap, {"verify", "CV_NIC" + kLatin1Arg}, 2, true},
        HostileCase{"Latin1LogAndFailure", HostileRig::gap, {"--log", kLatin1Arg + ".log", "-y", "update", "0", "--dir", "."}, 16, true},
        // Files that are not there.
        HostileCase{"MissingRestoreFile", HostileRig::gap, {"-y", "restore", "0", "missing.bin"}, 2},
        HostileCase{"MissingDiffFile", HostileRig::gap, {"diff", "2", "missing.bin"}, 2},
        HostileCase{"MissingDescriptor", HostileRig::gap, {"-y", "update-bootrom", "0", "missing.txt"}, 2},
        HostileCase{"MissingJournal", HostileRig::gap, {"-y", "journal-apply", "2", "missing.journal"}, 2},
        HostileCase{"MissingImage", HostileRig::gap, {"-y", "update", "0", "--dir", "."}, 16},
        // One adapter name on ports of two boards.
        HostileCase{"SharedNameList", HostileRig::shared_name, {"list"}, 0},
        HostileCase{"SharedNameInfo", HostileRig::shared_name, {"info", kFiberName}, 2},
        HostileCase{"SharedNameUpdate", HostileRig::shared_name, {"-y", "update", kFiberName, "--dir", "images"}, 2},
        HostileCase{"SharedNameSetMac", HostileRig::shared_name, {"-y", "set-mac", kFiberName, "000CD70B1099"}, 2},
        // Two boards with one serial number.
        HostileCase{"ClonesList", HostileRig::clones, {"list"}, 0},
        HostileCase{"ClonesVerifyAll", HostileRig::clones, {"verify", "--all"}, 0},
        HostileCase{"ClonesUpdateBySerial", HostileRig::clones, {"-y", "update", "serial:MX7A0001", "--dir", "images"}, 2},
        HostileCase{"ClonesRestoreBySerial", HostileRig::clones, {"-y", "restore", "serial:MX7A0001", "x.bin"}, 2},
        // No adapter at all.
        HostileCase{"NoAdapterList", HostileRig::no_adapter, {"list"}, 3},
        HostileCase{"NoAdapterInfo", HostileRig::no_adapter, {"info", "0"}, 3},
        HostileCase{"NoAdapterBackupAll", HostileRig::no_adapter, {"backup", "--all"}, 3},
        HostileCase{"NoAdapterUpdateAll", HostileRig::no_adapter, {"-y", "update", "--all", "--dir", "images"}, 3},
        HostileCase{"NoAdapterSetMac", HostileRig::no_adapter, {"-y", "set-mac", "0", "000CD70B1099"}, 3},
        // A document that cannot be written.
        HostileCase{"FullOutputVerify", HostileRig::gap, {"verify", "0"}, 125, false, true},
        HostileCase{"FullOutputFailedUpdate", HostileRig::gap, {"-y", "update", "0", "--dir", "."}, 125, false, true},
        HostileCase{"FullOutputRefusedMac", HostileRig::gap, {"-y", "set-mac", "0", "010CD70B1099"}, 125, false, true},
        HostileCase{"FullOutputLatin1Name", HostileRig::latin1_name, {"list"}, 125, false, true},
        HostileCase{"FullOutputNoAdapter", HostileRig::no_adapter, {"list"}, 125, false, true}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// ---- exit statuses ----------------------------------------------------------------

TEST(ExitStatus, DiffIs6WhenAnythingDiffersAnd0WhenTheSame) {
    const CtlHarness ctl("gap");
    // Diffing device 0 against its own flash file gives status 0 and no error object.
    const CtlRun same = ctl.json({"diff", "0", ctl.flash(kFiberFlash).string()});
    EXPECT_EQ(same.status, status_of(0));
    expect_envelope(same.doc, 0);
    // Against the other board's flash the result is status 6 with error kind differs, and the
    // plain human run gives 6 too.
    const CtlRun other = ctl.json({"diff", "0", ctl.flash(kCableFlash).string()});
    EXPECT_EQ(other.status, status_of(6));
    expect_envelope(other.doc, 6);
    EXPECT_EQ(other.doc["error"]["kind"], "differs");
    EXPECT_EQ(ctl.run({"diff", "0", ctl.flash(kCableFlash).string()}).status, status_of(6));
}

TEST(ExitStatus, RigThatCannotBeReadIs4ForEveryCommand) {
    const CtlHarness ctl("gap");
    // A rig line the parser cannot take makes the driver unreachable: each of the three commands
    // gives status 4 with kind unreachable.
    write_bytes(ctl.rig() / "rig.txt", "board broken\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"verify", "0"}, {"backup", "--all"}}) {
        const CtlRun r = ctl.json(args);
        EXPECT_EQ(r.status, status_of(4)) << args.front() << r.err;
        expect_envelope(r.doc, 4);
        EXPECT_EQ(r.doc["error"]["kind"], "unreachable");
    }
    // Even then the list document keeps its boards key, as an empty array.
    EXPECT_EQ(ctl.json({"list"}).doc["boards"], json::array());
}

#ifndef _WIN32
TEST(ExitStatus, DocumentThatCannotBeWrittenIs125) {
    const CtlHarness ctl("gap");
    // With and without --json, and for --version and --help alike, a standard output that cannot
    // be written gives 125.
    for (const char* args : {"--json list", "list", "--json --version", "--help"}) {
        e2e::ProcessRequest request;
        request.program = "/bin/sh";
        // Same shell wrapper as in the hostile cases: exec keeps the tool's status, and "$0"
        // carries the tool path.
        request.args = {"-c", std::string("exec \"$0\" --log run.log ") + args + " >/dev/full",
                        e2e::tool_path("adapterctl").string()};
        request.env = {{"CV_NIC_SIM", ctl.rig().string()}};
        request.working_dir = ctl.dir();
        const e2e::ProcessResult r = e2e::run_process(request);
        EXPECT_EQ(r.status, status_of(125)) << args << r.err;
        EXPECT_NE(r.err.find("adapterctl: standard output could not be written"), std::string::npos) << r.err;
    }
}
#endif

}  // namespace
}  // namespace cv::ctltest
