// The files that keep sector 62 off the board while it is rewritten: the
// journal reaches the disk whole (synced with its folder, read back) before
// the sector is erased, and a recovery file never replaces another file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "digest_rewrite.h"
#include "digest_table.h"
#include "durable_file.h"
#include "flash_layout.h"
#include "flash_protection.h"
#include "flash_test_support.h"
#include "registers.h"
#include "user_sector_areas.h"
#include "user_sector_journal.h"
#include "user_sector_recovery.h"
#include "session.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using flashtest::capture;
using flashtest::FlashTest;
using flashtest::Output;

// Reads the file as '\n'-separated lines. A missing file gives an empty vector, because the first
// getline already fails. Binary mode keeps any '\r' at the end of a line.
std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Returns every byte of the file. A missing or unreadable file gives an empty vector.
std::vector<std::uint8_t> read_file(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Sets or clears the trace variable. The Windows CRT has no unsetenv, so there the variable is
// removed by setting it to an empty value.
void set_trace_file(const char* path) {
#ifdef _WIN32
    _putenv_s(kFsyncTraceVariable, path != nullptr ? path : "");
#else
    if (path != nullptr)
        setenv(kFsyncTraceVariable, path, 1);
    else
        unsetenv(kFsyncTraceVariable);
#endif
}

// rfind with position 0 can only match at the start, so this is a prefix test.
bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class UserSectorFilesTest : public FlashTest {
protected:
    void SetUp() override {
        FlashTest::SetUp();
        ASSERT_EQ(unprotect_flash(session_), 0);  // the flows' bracket does this
        // The trace file lives in the working folder, which is also where the journal is written
        // and looked for.
        trace_ = fs::current_path() / "fsync-trace.txt";
    }
    void TearDown() override {
        // Clears the injected failure and the trace variable before the base teardown, so a test
        // that stops early cannot leak either into the next test.
        fail_durable_step_for_tests(std::nullopt);
        set_trace_file(nullptr);
        FlashTest::TearDown();
    }

    // The trace as it stands at the first sector erase (empty without one).
    std::vector<std::string> trace_at_first_erase(const std::function<void()>& flow) {
        // Every register write passes through the hook. The first write of the sector-erase opcode
        // to the ROM instruction register takes a snapshot of the trace, so the snapshot shows
        // only what reached the disk before the erase was issued. The erased flag keeps later
        // erases from replacing that snapshot.
        set_trace_file(trace_.string().c_str());
        std::vector<std::string> at_erase;
        bool erased = false;
        set_write_hook([&](std::uint32_t address, std::uint32_t value) {
            if (erased || address != reg::kRomInstruction || value != flash_op::kSectorErase) return;
            erased = true;
            at_erase = lines_of(trace_);
        });
        flow();
        set_write_hook(nullptr);
        set_trace_file(nullptr);
        return at_erase;
    }

    fs::path trace_;
};

// The trace line has the form "synced <path> <size>". substr(7, ...) skips "synced ", and rfind('
// ') drops the size, so a path that holds spaces still comes out whole. The "created" line is
// searched only in the range before the synced line, so it must come strictly earlier.
TEST_F(UserSectorFilesTest, JournalIsSyncedWithItsFolderBeforeSector62IsErased) {
    const std::vector<std::string> at_erase =
        trace_at_first_erase([&] { capture([&] { EXPECT_EQ(update_sector_digest(session_, 0), 0); }); });
    const std::string journal_start = "synced " + (fs::current_path() / kJournalPrefix).string();
    const auto synced = std::find_if(at_erase.begin(), at_erase.end(),
                                     [&](const std::string& line) { return starts_with(line, journal_start); });
    ASSERT_NE(synced, at_erase.end()) << testing::PrintToString(at_erase);
    ASSERT_NE(synced + 1, at_erase.end());
    EXPECT_EQ(*(synced + 1), "synced-dir " + fs::current_path().string());
    const std::string journal = synced->substr(7, synced->rfind(' ') - 7);
    EXPECT_TRUE(std::find(at_erase.begin(), synced, "created " + journal) != synced) << "created before synced";
}

// A journal that does not reach the disk whole stops the rewrite before
// sector 62 is erased, and leaves no journal behind.
class JournalNotOnDiskTest : public UserSectorFilesTest, public testing::WithParamInterface<DurableStep> {};

TEST_P(JournalNotOnDiskTest, StopsWith16BeforeTheErase) {
    // Every byte of the flash is compared, not just sector 62, so a partial erase or write
    // anywhere is caught.
    const std::vector<std::uint8_t> before = flash_bytes(0, kFlashSize);
    fail_durable_step_for_tests(GetParam());
    std::int32_t result = 0;
    const Output output = capture([&] { result = update_sector_digest(session_, 0); });
    EXPECT_EQ(result, 16);
    EXPECT_TRUE(starts_with(output.err, "Cannot save sector 62 to ")) << output.err;
    EXPECT_EQ(flash_bytes(0, kFlashSize), before);
    EXPECT_TRUE(list_user_sector_journals(session_).empty());
}

// Each of the five listed steps is failed in its own run, from creating the file through reading
// it back.
INSTANTIATE_TEST_SUITE_P(Steps, JournalNotOnDiskTest,
                         testing::Values(DurableStep::create, DurableStep::write, DurableStep::sync_file,
                                         DurableStep::sync_folder, DurableStep::read_back));

TEST_F(UserSectorFilesTest, RecoveryFileTakesAFreeNameAndIsSynced) {
    UserSectorBuffers areas;
    ASSERT_EQ(read_user_sector_areas(session_, areas), 0);
    const std::vector<std::uint8_t> other(100, 0x33);
    {
        std::ofstream out("sector62recovery.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
    }
    set_trace_file(trace_.string().c_str());
    std::string name;
    EXPECT_TRUE(save_user_sector_recovery(session_, areas, name));
    set_trace_file(nullptr);
    EXPECT_EQ(name, "sector62recovery1.bin");
    EXPECT_EQ(read_file("sector62recovery.bin"), other);
    EXPECT_EQ(read_file(name), user_sector_image(areas));
    const std::string path = (fs::current_path() / name).string();
    // Exactly three trace lines are expected in this order: create, sync with the full sector
    // size, then sync the folder.
    EXPECT_EQ(lines_of(trace_),
              (std::vector<std::string>{"created " + path, "synced " + path + " " + std::to_string(kSectorSize),
                                        "synced-dir " + fs::current_path().string()}));
}

TEST_F(UserSectorFilesTest, RecoveryFileThatDoesNotReadBackIsNotKept) {
    UserSectorBuffers areas;
    ASSERT_EQ(read_user_sector_areas(session_, areas), 0);
    fail_durable_step_for_tests(DurableStep::read_back);
    std::string name;
    EXPECT_FALSE(save_user_sector_recovery(session_, areas, name));
    // The name reported is the one that was tried: the base name, since no file holds it here. The
    // following check confirms that the file was removed again.
    EXPECT_EQ(name, "sector62recovery.bin");
    EXPECT_FALSE(fs::exists(name));
}

}  // namespace
}  // namespace cv
