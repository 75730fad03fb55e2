// What a run leaves outside its working directory: the log of a run that
// names none goes to the per-user state folder, which keeps the last 20;
// a rehearsal's temporary folder of a program that is gone is removed by
// the next rehearsal, a running program's never.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "ctl_harness.h"
#include "process_identity.h"
#include "tool_location.h"

namespace cv::ctltest {
namespace {

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// adapterctl with no --log, the state and temporary folders in the test's.
e2e::ProcessResult run_without_log(const CtlHarness& ctl, const std::vector<std::string>& args) {
    e2e::ProcessRequest request;
    request.program = e2e::tool_path("adapterctl");
    request.args = args;
    const std::string tmp = (ctl.dir() / "tmp").string();
    request.env = {{"CV_NIC_SIM", ctl.rig().string()},   {"XDG_STATE_HOME", (ctl.dir() / "state").string()},
                   {"HOME", (ctl.dir() / "home").string()}, {"LOCALAPPDATA", (ctl.dir() / "local").string()},
                   {"TMPDIR", tmp},                         {"TMP", tmp},
                   {"TEMP", tmp}};
    request.working_dir = ctl.dir();
    fs::create_directories(tmp);
    return e2e::run_process(request);
}

fs::path log_folder(const CtlHarness& ctl) {
#ifdef _WIN32
    return ctl.dir() / "local" / "Corvel" / "adapterctl" / "logs";
#else
    return ctl.dir() / "state" / "adapterctl";
#endif
}

// Under Wine the profile and temporary folders come from the prefix, not
// from the variables a test sets: these two run natively only.
#ifdef _WIN32
#define SKIP_UNDER_WINE() GTEST_SKIP() << "the folders are the Wine prefix's"
#else
#define SKIP_UNDER_WINE() static_cast<void>(0)
#endif

TEST(DefaultLog, GoesToTheStateFolderWhichKeepsTheLastTwenty) {
    SKIP_UNDER_WINE();
    const CtlHarness ctl("gap");
    const fs::path folder = log_folder(ctl);
    fs::create_directories(folder);
    // 24 logs of earlier runs, oldest first, and a file of someone else.
    for (int i = 0; i < 24; ++i) {
        const fs::path old = folder / ("adapterctl-20260101-0000" + std::to_string(10 + i) + "-1.log");
        write_bytes(old, "old run\n");
        fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(48 - i));
    }
    write_bytes(folder / "notes.txt", "mine\n");

    const e2e::ProcessResult r = run_without_log(ctl, {"--yes", "set-mac", "0", "000CD7AABBCC"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    const std::size_t at = r.err.find("Log of this run: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const fs::path log = r.err.substr(at + 17, r.err.find_first_of("\r\n", at) - at - 17);
    EXPECT_TRUE(fs::equivalent(log.parent_path(), folder)) << log;
    EXPECT_GT(fs::file_size(log), 0u);
    const std::vector<std::string> names = names_in(folder);
    EXPECT_EQ(names.size(), 21u);  // 20 logs and notes.txt
    EXPECT_EQ(names.front(), "adapterctl-20260101-000015-1.log");  // the five oldest are gone
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(log));
    EXPECT_TRUE(names_in(ctl.dir() / "tmp").empty());
}

TEST(RehearsalFolder, ThoseOfGoneProgramsAreRemovedAndARunningOnesKept) {
    SKIP_UNDER_WINE();
    const CtlHarness ctl("gap");
    ctl.image(11, "3.5.0", ctl.dir() / "images");
    const fs::path tmp = ctl.dir() / "tmp";
    // A process id no process has, one of a running process (this test),
    // and a folder of another program.
#ifdef _WIN32
    const std::string prefix = "adapterctl-rehearsal-w";
#else
    const std::string prefix = "adapterctl-rehearsal-";
#endif
    const fs::path gone = tmp / (prefix + "2147483600-1-77");
    const fs::path running = tmp / (prefix + std::to_string(own_process_id()) + "-1-78");
    const fs::path other = tmp / "something-else";
    for (const fs::path& folder : {gone, running, other}) {
        fs::create_directories(folder);
        write_bytes(folder / "flash.bin", std::string(4096, '\xFF'));
    }
    const e2e::ProcessResult r = run_without_log(ctl, {"update", "0", "--dir", "images", "--rehearse"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(running / "flash.bin"));
    EXPECT_TRUE(fs::exists(other / "flash.bin"));
    // Its own folder is gone with it.
    EXPECT_EQ(names_in(tmp), (std::vector<std::string>{running.filename().string(), "something-else"}));
}

}  // namespace
}  // namespace cv::ctltest
