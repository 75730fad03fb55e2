// Power cuts during a firmware update: a helper process runs the update on
// a rig directory (the flash is a mapped file) and dies at a chosen point;
// the full backup it wrote must then bring the board back exactly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter_selection.h"
#include "digest_rewrite.h"
#include "digest_table.h"
#include "flash_backup.h"
#include "flash_layout.h"
#include "flash_verify.h"
#include "session.h"
#include "rig.h"
#include "spawned_program.h"
#include "sim_rig_file.h"
#include "transport_sim.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

constexpr int kKilled = testsupport::kKilledByCut;

fs::path helper_program() {
#ifdef _WIN32
    return testsupport::program_directory() / "fw_power_cut_helper.exe";
#else
    return testsupport::program_directory() / "fw_power_cut_helper";
#endif
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CutCase {
    const char* label;
    const char* cut;
    bool backup_complete;  // the backup file was finished before the cut
    const char* restore_err;
};

constexpr char kSerialErased[] =
    "WARNING: The serial number on the board is erased; it cannot be checked against the backup file.\n";
constexpr char kReservedErased[] = "WARNING: Erased words of the board's reserved area are taken from the backup file.\n";
const std::string kBothErased = std::string(kSerialErased) + kReservedErased;

class PowerCutTest : public testing::TestWithParam<CutCase> {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() /
                ("cv_fw_cut_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
                 std::to_string(counter++));
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        make_rig();
        make_image();
    }

    void TearDown() override {
        session_.reset();
        rig_.reset();  // its flash files are mapped until then
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The default rig as a directory; the fiber board (device 0) gets a
    // reserved area of its own, so that an image's cannot pass for it.
    void make_rig() {
        std::string error;
        ASSERT_TRUE(cvsim::create_rig_directory(cvsim::default_rig_config(), rig_dir().string(), &error)) << error;
        std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(rig_dir().string(), &error);
        ASSERT_NE(rig, nullptr) << error;
        cvsim::Board& board = *rig->board_of_device(0);
        original_.assign(board.flash_data(), board.flash_data() + kFlashSize);
        for (std::uint32_t i = 0; i < kReservedSize; ++i) original_[kReservedAddress + i] = std::uint8_t(0x61 + i % 17);
        Session session;
        testing::internal::CaptureStdout();
        static_cast<void>(build_digest_table(session, original_.data()));  // the board still verifies
        testing::internal::GetCapturedStdout();
        board.load_flash_image(original_.data());
    }

    void make_image() {
        cvsim::ImageConfig config;
        config.board_type = 11;
        config.firmware = cvsim::Version{4, 1, 300};
        config.serial = "IMAGE0001";
        config.firmware_seed = 0xC07;
        const std::vector<std::uint8_t> image = cvsim::build_image(config);
        fs::create_directories(root_ / "images");
        std::ofstream(root_ / "images" / "fiber_romimage", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }

    fs::path rig_dir() const { return root_ / "rig"; }

    fs::path backup_file() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "work"))
            if (entry.path().filename().string().rfind("flashbackup_", 0) == 0) return entry.path();
        return {};
    }

    int run_update(const std::string& cut) {
        return testsupport::run_program(helper_program(),
                           {rig_dir().string(), (root_ / "work").string(), (root_ / "images").string(), cut},
                           root_ / "helper.txt");
    }

    // Loads the rig directory in this process as the board after the cut.
    // The cut took the machine's power, the adapter's with it: the board
    // is power-cycled (a lock the dead update held is free again, the
    // status register keeps its protection bits as the chip does).
    cvsim::Board& power_up() {
        std::string error;
        std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(rig_dir().string(), &error);
        EXPECT_NE(rig, nullptr) << error;
        rig->power_cycle_all_boards();
        cvsim::Board& board = *rig->board_of_device(0);
        rig_ = std::move(rig);
        // This process now stands for the next program run after the cut.
        session_.emplace(rig_transport(*rig_));
        testing::internal::CaptureStdout();
        EXPECT_EQ(probe_devices(*session_), 0);
        testing::internal::GetCapturedStdout();
        return board;
    }

    fs::path root_;
    std::vector<std::uint8_t> original_;
    // The board after the cut and the Session of the program run after it.
    std::unique_ptr<cvsim::Rig> rig_;
    std::optional<Session> session_;
};

TEST_P(PowerCutTest, TheBackupBringsTheBoardBack) {
    const CutCase& c = GetParam();
    const int status = run_update(c.cut);
    const std::string helper_output = [&] {
        std::ifstream in(root_ / "helper.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    ASSERT_EQ(status, std::string(c.cut) == "none" ? 0 : kKilled) << helper_output;

    const fs::path backup = backup_file();
    ASSERT_FALSE(backup.empty());
    if (c.backup_complete) {
        EXPECT_EQ(read_file(backup), original_);
    }

    cvsim::Board& board = power_up();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::int32_t restored = restore_flash_from_file(*session_, backup.string().c_str());
    const std::int32_t verified = verify_flash(*session_);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    // A backup cut short is refused; the flash had not been touched yet.
    EXPECT_EQ(restored, c.backup_complete ? 0 : 16) << out << err;
    EXPECT_EQ(verified, 0) << err;
    EXPECT_EQ(err, c.restore_err);
    EXPECT_TRUE(std::equal(original_.begin(), original_.end(), board.flash_data()))
        << "the board differs from the flash before the update";
    EXPECT_FALSE(board.flash_lock.held_by_host);
    EXPECT_NE(board.flash().status() & 0x08, 0);
    EXPECT_TRUE(board.all_cores_online());
}

INSTANTIATE_TEST_SUITE_P(
    CutPoints, PowerCutTest,
    testing::Values(CutCase{"DuringTheBackup", "stage:4:200000", false, "Can't read romimage into memory.\n"},
                    CutCase{"BeforeTheErase", "stage:5:1", true, ""},
                    CutCase{"RightAfterTheErase", "stage:6:1", true, kBothErased.c_str()},
                    CutCase{"HalfWritten", "write:0x200000", true, kBothErased.c_str()},
                    CutCase{"InsideTheUserArea", "write:0x3E8800", true, kBothErased.c_str()},
                    CutCase{"InsideTheReservedArea", "write:0x3E9800", true, kReservedErased},
                    CutCase{"DuringVerification", "stage:7:20000", true, ""},
                    CutCase{"NoCut", "none", true, ""}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace cv
