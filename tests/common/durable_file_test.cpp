// Durable files: exclusive creation, in-place rewrites, a failure at each
// step, and the power-cut trace of the sync points.
#include "durable_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace cv {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector, because
// the stream gives an empty iterator range.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes over any existing content without going through the durable code, so tests can
// set up files that it did not make.
void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Lines come without their newline; a missing file gives no lines, which the trace tests rely on
// when the trace was never written.
std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A null value removes the variable; on Windows, _putenv_s with an empty value removes it as well,
// so both branches clear it.
void set_environment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// Byte i is seed + 7i modulo 256, e.g. pattern(3, 1) is 01 08 0F; different seeds give different
// content, so a file left as it was can be told apart from a rewritten one.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed + i * 7);
    return bytes;
}

// Each test in a fresh folder of its own, the working directory.
class DurableFileTest : public testing::Test {
protected:
    // Relative names in the tests land in this fresh folder; canonical resolves any links in the
    // temp path, so paths built from directory_ compare equal to the resolved paths in the trace.
    void SetUp() override {
        old_directory_ = fs::current_path();
        directory_ = fs::temp_directory_path() / ("durable-" + std::to_string(std::random_device{}()));
        fs::create_directories(directory_);
        directory_ = fs::canonical(directory_);
        fs::current_path(directory_);
    }
    // Clears both globals the tests set, the injected failure step and the trace variable, then
    // leaves the folder before removing it; removal errors are ignored so teardown cannot fail a
    // test.
    void TearDown() override {
        fail_durable_step_for_tests(std::nullopt);
        set_environment(kFsyncTraceVariable, nullptr);
        fs::current_path(old_directory_);
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    fs::path directory_;
    fs::path old_directory_;
};

TEST_F(DurableFileTest, CreatesANewFileWithExactlyItsContent) {
    // 3 << 20 is 3 145 728 bytes.
    const Bytes bytes = pattern(3 << 20, 1);  // beyond one write chunk
    const DurableResult result = create_durable_file("new.bin", bytes);
    EXPECT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(read_file("new.bin"), bytes);
}

// Both an existing file and an existing folder give name_taken, and neither is altered.
TEST_F(DurableFileTest, NeverWritesOverAnExistingFileOrFolder) {
    write_file("taken.bin", pattern(10, 9));
    DurableResult result = create_durable_file("taken.bin", pattern(20, 1));
    EXPECT_EQ(result.status, DurableStatus::name_taken);
    EXPECT_EQ(result.reason_line(), "The name taken.bin is taken already\n");
    EXPECT_EQ(read_file("taken.bin"), pattern(10, 9));

    fs::create_directory("folder");
    result = create_durable_file("folder", pattern(20, 1));
    EXPECT_EQ(result.status, DurableStatus::name_taken);
    EXPECT_TRUE(fs::is_directory("folder"));
}

TEST_F(DurableFileTest, TakesTheFirstFreeName) {
    write_file("b.bin", {1});
    write_file("b_2.bin", {2});
    // Attempt 0 gives b.bin and attempt n gives b_(n+1).bin; with b.bin and b_2.bin taken, attempt
    // 2 yields b_3.bin.
    auto name_for = [](int attempt) { return attempt == 0 ? "b.bin" : "b_" + std::to_string(attempt + 1) + ".bin"; };
    NewDurableFile file;
    // The name is reserved by creating the file; its content is written only by commit.
    ASSERT_TRUE(file.create_first_free(name_for, 5).ok());
    EXPECT_EQ(file.path(), "b_3.bin");
    ASSERT_TRUE(file.commit(pattern(5, 3)).ok());
    EXPECT_EQ(read_file("b.bin"), Bytes{1});
    EXPECT_EQ(read_file("b_2.bin"), Bytes{2});
    EXPECT_EQ(read_file("b_3.bin"), pattern(5, 3));

    NewDurableFile none_free;
    // After the commit, b_3.bin is taken too, so three attempts find only taken names.
    EXPECT_EQ(none_free.create_first_free(name_for, 3).status, DurableStatus::name_taken);
}

// Leaving the scope destroys the uncommitted NewDurableFile, which removes the file it created.
TEST_F(DurableFileTest, AFileCreatedButNeverCommittedGoes) {
    {
        NewDurableFile file;
        ASSERT_TRUE(file.create("left.bin").ok());
        EXPECT_TRUE(fs::exists("left.bin"));
    }
    EXPECT_FALSE(fs::exists("left.bin"));
}

// With the working folder removed underneath it, creation fails at the create step and the reason
// names the file.
TEST_F(DurableFileTest, AFolderThatTakesNoFileFailsAtTheCreation) {
    fs::create_directory("gone");
    fs::current_path("gone");
    std::error_code error;
    // Windows keeps a process's working folder from being removed.
    if (!fs::remove(directory_ / "gone", error)) GTEST_SKIP() << "the working folder cannot be removed here";
    const DurableResult result = create_durable_file("x.bin", pattern(4, 0));
    EXPECT_EQ(result.status, DurableStatus::failed);
    EXPECT_EQ(result.step, DurableStep::create);
    EXPECT_EQ(result.reason.rfind("cannot create x.bin: ", 0), 0u) << result.reason;
}

// The longer old content must not survive past the new 40 bytes; a rewrite of a missing file fails
// at the create step and does not create it, while write_durable_file handles both an existing and
// a new name.
TEST_F(DurableFileTest, RewritesAFileOfOursInPlaceAndCutsItToTheNewSize) {
    write_file("journal.bin", pattern(100, 5));
    const DurableResult result = rewrite_durable_file("journal.bin", pattern(40, 6));
    EXPECT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(read_file("journal.bin"), pattern(40, 6));
    EXPECT_EQ(rewrite_durable_file("missing.bin", pattern(4, 0)).step, DurableStep::create);
    EXPECT_FALSE(fs::exists("missing.bin"));

    EXPECT_TRUE(write_durable_file("journal.bin", pattern(60, 7)).ok());
    EXPECT_EQ(read_file("journal.bin"), pattern(60, 7));
    EXPECT_TRUE(write_durable_file("fresh.bin", pattern(8, 8)).ok());
    EXPECT_EQ(read_file("fresh.bin"), pattern(8, 8));
}

// A failure before opening leaves the old content, but a failure during the write removes the
// file, so no mix of old and new bytes is left.
TEST_F(DurableFileTest, AFileOfOursRewrittenOnlyInPartGoes) {
    write_file("fixed.bin", pattern(64, 2));
    fail_durable_step_for_tests(DurableStep::create);  // not opened: left as it was
    EXPECT_EQ(write_durable_file("fixed.bin", pattern(64, 1)).step, DurableStep::create);
    EXPECT_EQ(read_file("fixed.bin"), pattern(64, 2));
    fail_durable_step_for_tests(DurableStep::write);
    EXPECT_EQ(write_durable_file("fixed.bin", pattern(64, 1)).step, DurableStep::write);
    EXPECT_FALSE(fs::exists("fixed.bin"));
}

// ---- a failure at each step ------------------------------------------------------

struct StepCase {
    // Becomes the test's name suffix through the generator below.
    const char* label;
    DurableStep step;
    // The reason must begin with this text; rfind(prefix, 0) == 0 is the starts-with check.
    const char* reason_start;
};

class DurableStepFailureTest : public DurableFileTest, public testing::WithParamInterface<StepCase> {};

// Whatever step fails, the half-made new file is removed and an unrelated file is untouched.
TEST_P(DurableStepFailureTest, ANewFileThatFailsGoesAndNothingElseIsTouched) {
    write_file("other.bin", pattern(16, 2));
    fail_durable_step_for_tests(GetParam().step);
    const DurableResult result = create_durable_file("new.bin", pattern(64, 1));
    EXPECT_EQ(result.status, DurableStatus::failed);
    EXPECT_EQ(result.step, GetParam().step);
    EXPECT_EQ(result.reason.rfind(GetParam().reason_start, 0), 0u) << result.reason;
    EXPECT_FALSE(fs::exists("new.bin"));
    EXPECT_EQ(read_file("other.bin"), pattern(16, 2));
}

// Unlike a new file, a failed rewrite leaves the file in place at every step.
TEST_P(DurableStepFailureTest, ARewriteThatFailsSaysWhichStep) {
    write_file("journal.bin", pattern(64, 2));
    fail_durable_step_for_tests(GetParam().step);
    const DurableResult result = rewrite_durable_file("journal.bin", pattern(64, 1));
    EXPECT_EQ(result.status, DurableStatus::failed);
    EXPECT_EQ(result.step, GetParam().step);
    EXPECT_TRUE(fs::exists("journal.bin"));  // the caller decides what becomes of it
}

// The generator names each instance by label, e.g.
// ANewFileThatFailsGoesAndNothingElseIsTouched/SyncFolder.
INSTANTIATE_TEST_SUITE_P(Steps, DurableStepFailureTest,
                         testing::Values(StepCase{"Create", DurableStep::create, "cannot "},
                                         StepCase{"Write", DurableStep::write, "cannot write "},
                                         StepCase{"SyncFile", DurableStep::sync_file, "cannot sync "},
                                         StepCase{"SyncFolder", DurableStep::sync_folder, "cannot sync the folder "},
                                         StepCase{"ReadBack", DurableStep::read_back,
                                                  "the file read back differs from what was written: "}),
                         [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.label); });

// ---- records that only grow, files replaced in one step ------------------------------

#ifndef _WIN32
fs::perms permissions_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }
#endif

// An appended record (the MAC journal) is the owner's only, grows by each
// call and leaves no trace line: the campaigns take it as lost.
TEST_F(DurableFileTest, AppendsToARecordOfOursWithoutTraceLines) {
    // The trace variable is set, yet appends write no line, so the trace file is never created.
    const fs::path trace = directory_ / "trace.txt";
    set_environment(kFsyncTraceVariable, trace.string().c_str());
    ASSERT_TRUE(append_durable_file("record.txt", pattern(5, 1)).ok());
    ASSERT_TRUE(append_durable_file("record.txt", pattern(3, 9)).ok());
    Bytes expected = pattern(5, 1);
    const Bytes more = pattern(3, 9);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(read_file("record.txt"), expected);
    EXPECT_FALSE(fs::exists(trace));
#ifndef _WIN32
    // Exactly owner read and write, with no group or other access.
    EXPECT_EQ(permissions_of("record.txt"), fs::perms::owner_read | fs::perms::owner_write);
#endif
    // An injected sync failure on append is reported at that step with the file name in the
    // reason.
    fail_durable_step_for_tests(DurableStep::sync_file);
    const DurableResult failed = append_durable_file("record.txt", pattern(2, 4));
    EXPECT_EQ(failed.step, DurableStep::sync_file);
    EXPECT_EQ(failed.reason.rfind("cannot sync record.txt: ", 0), 0u) << failed.reason;
}

// A replacement is readable by everyone and leaves no temporary file; a
// folder of the name is refused.
TEST_F(DurableFileTest, ReplacesAFileInOneStep) {
    write_file("metrics.prom", pattern(40, 1));
    ASSERT_TRUE(replace_file_in_one_step("metrics.prom", pattern(7, 2)).ok());
    EXPECT_EQ(read_file("metrics.prom"), pattern(7, 2));
    // The folder held only metrics.prom before, so a leftover temporary would raise this count
    // above one.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);
#ifndef _WIN32
    // Owner read and write, plus read for group and others.
    EXPECT_EQ(permissions_of("metrics.prom"), fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
#endif
    fs::create_directory("folder.prom");
    // A folder of that name is refused with this exact reason rather than replaced.
    EXPECT_EQ(replace_file_in_one_step("folder.prom", pattern(7, 2)).reason,
              "cannot replace folder.prom: it is a folder");
}

// ---- the power-cut trace ---------------------------------------------------------

TEST_F(DurableFileTest, TraceNamesEachSyncPointInOrder) {
    // Each operation writes its own first line ("created" or "rewriting"), then "synced" with the
    // absolute path and the byte count written (100, then 30), then "synced-dir" with the folder.
    const fs::path trace = directory_ / "trace.txt";
    set_environment(kFsyncTraceVariable, trace.string().c_str());
    ASSERT_TRUE(create_durable_file("a.bin", pattern(100, 1)).ok());
    ASSERT_TRUE(rewrite_durable_file("a.bin", pattern(30, 2)).ok());
    const std::string file = (directory_ / "a.bin").string();
    EXPECT_EQ(lines_of(trace), (std::vector<std::string>{
                                   "created " + file,
                                   "synced " + file + " 100",
                                   "synced-dir " + directory_.string(),
                                   "rewriting " + file,
                                   "synced " + file + " 30",
                                   "synced-dir " + directory_.string(),
                               }));
}

// With the file sync failing, only the "created" line appears: no "synced" line and no folder sync
// follow.
TEST_F(DurableFileTest, TraceShowsNoSyncOfAFileThatFailed) {
    const fs::path trace = directory_ / "trace.txt";
    set_environment(kFsyncTraceVariable, trace.string().c_str());
    fail_durable_step_for_tests(DurableStep::sync_file);
    EXPECT_FALSE(create_durable_file("a.bin", pattern(10, 1)).ok());
    EXPECT_EQ(lines_of(trace), std::vector<std::string>{"created " + (directory_ / "a.bin").string()});
}

}  // namespace
}  // namespace cv
