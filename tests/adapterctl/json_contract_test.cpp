// The JSON contract as a script sees it: one valid UTF-8 document whatever
// the driver, the files or the arguments hold, with `schema`,
// `tool_version` and an `error` object on every failure; help and the
// version as documents; a document that cannot be written exits 125; the
// exit statuses a script tells apart (no adapter, rig unreadable, diff).
#include <gtest/gtest.h>

#include "ctl_harness.h"
#include "process_runner.h"
#include "tool_location.h"

namespace cv::ctltest {
namespace {

using nlohmann::json;

const std::string kFiberFlash = "fiber0.flash";  // gap layout, device 0
const std::string kCableFlash = "cable1.flash";  // gap layout, device 2
const std::string kLatin1Name = "Corvel C\xE2" "ble r\xE9" "seau";  // Latin-1
const std::string kLatin1NameHex = "436f7276656c2043e2626c652072e973656175";

// Replaces the cable board's adapter name in the rig with `name`.
void rename_cable_port(const CtlHarness& ctl, const std::string& name) {
    std::string rig = file_bytes(ctl.rig() / "rig.txt");
    const std::string old_line = "name Corvel 10G Cable Network Adapter";
    const std::size_t at = rig.find(old_line);
    ASSERT_NE(at, std::string::npos);
    rig.replace(at, old_line.size(), "name " + name);
    write_bytes(ctl.rig() / "rig.txt", rig);
}

bool has_byte(const std::string& text, char byte) { return text.find(byte) != std::string::npos; }

void expect_envelope(const json& doc, int exit_status) {
    EXPECT_EQ(doc["schema"], 2);
    EXPECT_TRUE(doc["tool_version"].is_string());
    EXPECT_EQ(doc["exit_status"], exit_status);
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
    const json& port = list.doc["boards"][1]["ports"][0];
    EXPECT_EQ(port["interface"], "Corvel C\uFFFDble r\uFFFDseau");
    EXPECT_EQ(port["interface_hex"], kLatin1NameHex);
    EXPECT_FALSE(list.doc["boards"][0]["ports"][0].contains("interface_hex"));
    const CtlRun info = ctl.json({"info", "2"});
    EXPECT_EQ(info.status, status_of(0)) << info.err;
    EXPECT_EQ(info.doc["port"]["interface_hex"], port["interface_hex"]);
    // The human text is UTF-8 too: the bytes replaced.
    const CtlRun human = ctl.run({"list"});
    EXPECT_FALSE(has_byte(human.out, '\xE9')) << human.out;
    EXPECT_NE(human.out.find("r\xEF\xBF\xBDseau"), std::string::npos) << human.out;
}

TEST(JsonContract, LogPathNotUtf8StillGivesTheDocumentOfTheUpdate) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows command line carries no raw bytes: the code page decodes them";
#endif
    const CtlHarness ctl("gap");
    ctl.image(11, "3.5.0", ctl.dir() / "images");
    const std::string log = (ctl.dir() / "run\xE9.log").string();
    const CtlRun r = ctl.json({"-y", "--log", log, "update", "0", "--dir", "images"});
    ASSERT_EQ(r.status, status_of(0)) << r.out << r.err;
    expect_envelope(r.doc, 0);
    EXPECT_EQ(r.doc["firmware_of_image"], "3.5.0");
    EXPECT_TRUE(r.doc["backup_file"].is_string());
    const std::string log_hex = r.doc["log_hex"];
    EXPECT_EQ(log_hex.substr(log_hex.size() - 16), "72756ee92e6c6f67");  // "run\xE9.log"
    EXPECT_TRUE(fs::exists(log));
}

TEST(JsonContract, HelpAndVersionAsDocuments) {
    const CtlHarness ctl("gap");
    const CtlRun version = ctl.json({"--version"});
    EXPECT_EQ(version.status, status_of(0));
    expect_envelope(version.doc, 0);
    EXPECT_EQ(version.doc["command"], "version");
    EXPECT_EQ(version.doc["version"], version.doc["tool_version"]);
    EXPECT_EQ(version.doc["text"], lf_lines(ctl.run({"--version"}).out));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"help"}, {"help", "update"}, {"update", "--help"}}) {
        const CtlRun help = ctl.json(args);
        EXPECT_EQ(help.status, status_of(0)) << help.err;
        EXPECT_EQ(help.doc["command"], "help");
        EXPECT_EQ(help.doc["text"], lf_lines(ctl.run(args).out)) << args.back();
    }
    const CtlRun unknown = ctl.json({"help", "nonsense"});
    EXPECT_EQ(unknown.status, status_of(2));
    expect_envelope(unknown.doc, 2);
    EXPECT_EQ(unknown.doc["error"]["kind"], "usage");
}

TEST(JsonContract, UpdateAllWithAMissingDirectoryIsOneUsageError) {
    const CtlHarness ctl("gap");
    const std::string fiber = file_bytes(ctl.flash(kFiberFlash));
    const CtlRun r = ctl.json({"-y", "update", "--all", "--dir", "missing"});
    EXPECT_EQ(r.status, status_of(2));
    expect_envelope(r.doc, 2);
    EXPECT_EQ(r.doc["error"]["message"], "update: missing is not a directory");
    EXPECT_FALSE(r.doc.contains("boards"));
    std::size_t mentions = 0;
    for (std::size_t at = r.err.find("is not a directory"); at != std::string::npos;
         at = r.err.find("is not a directory", at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 1u) << r.err;
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), fiber);
}

TEST(JsonContract, FailedFlowCarriesAnErrorObject) {
    const CtlHarness ctl("gap");
    const CtlRun r = ctl.json({"-y", "update", "0", "--dir", "."});  // no image there
    EXPECT_EQ(r.status, status_of(16)) << r.err;
    expect_envelope(r.doc, 16);
    EXPECT_EQ(r.doc["error"]["kind"], "result");
    const CtlRun all = ctl.json({"-y", "update", "--all", "--dir", "."});
    expect_envelope(all.doc, 16);
    EXPECT_NE(all.doc["error"]["message"].get<std::string>().find("MX7A0001"), std::string::npos);
    EXPECT_EQ(all.doc["boards"][0]["error"]["kind"], "result");
}

// ---- exit statuses ----------------------------------------------------------------

TEST(ExitStatus, DiffIs6WhenAnythingDiffersAnd0WhenTheSame) {
    const CtlHarness ctl("gap");
    const CtlRun same = ctl.json({"diff", "0", ctl.flash(kFiberFlash).string()});
    EXPECT_EQ(same.status, status_of(0));
    expect_envelope(same.doc, 0);
    const CtlRun other = ctl.json({"diff", "0", ctl.flash(kCableFlash).string()});
    EXPECT_EQ(other.status, status_of(6));
    expect_envelope(other.doc, 6);
    EXPECT_EQ(other.doc["error"]["kind"], "differs");
    EXPECT_EQ(ctl.run({"diff", "0", ctl.flash(kCableFlash).string()}).status, status_of(6));
}

TEST(ExitStatus, RigThatCannotBeReadIs4ForEveryCommand) {
    const CtlHarness ctl("gap");
    write_bytes(ctl.rig() / "rig.txt", "board broken\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"verify", "0"}, {"backup", "--all"}}) {
        const CtlRun r = ctl.json(args);
        EXPECT_EQ(r.status, status_of(4)) << args.front() << r.err;
        expect_envelope(r.doc, 4);
        EXPECT_EQ(r.doc["error"]["kind"], "unreachable");
    }
    EXPECT_EQ(ctl.json({"list"}).doc["boards"], json::array());
}

#ifndef _WIN32
TEST(ExitStatus, DocumentThatCannotBeWrittenIs125) {
    const CtlHarness ctl("gap");
    for (const char* args : {"--json list", "list", "--json --version", "--help"}) {
        e2e::ProcessRequest request;
        request.program = "/bin/sh";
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
