// A flash lock left held by a program that died holding it: every flow,
// holding the board's claim, frees it and carries on, so that no power
// cycle is needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "adapter_selection.h"
#include "adapterlib.h"
#include "board_claim.h"
#include "export_fixture.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "session.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const std::uint8_t* bytes, std::size_t size) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
}

struct FlowCase {
    const char* name;
    std::function<std::int32_t(const fs::path& work)> flow;
};

class LeftoverLockTest : public exporttest::ExportTest, public testing::WithParamInterface<FlowCase> {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        const std::vector<std::uint8_t> flash = flash_of(0);
        write_bytes(work_dir() / "flashbackup", flash.data(), flash.size());
        write_bytes(work_dir() / "boot.bin", flash.data(), 0x3000);  // sector 0's own boot code
        std::ofstream(work_dir() / "boot.txt", std::ios::binary) << "brdtype=11\nversion=2.1.7\naddr=0x0\nfile=boot.bin\n";
        cvsim::ImageConfig image;
        image.board_type = 11;
        image.serial = "MX7A0001";
        write_image(image, work_dir() / "images", "fiber_romimage");
    }
    // The lock as a program killed between its acquire and its release
    // leaves it: held, and no program left to give it back (the dead
    // program's Session goes with it).
    void leave_flash_lock_held() {
        Session dead{session().transport};
        ASSERT_EQ(bind_exact_adapter(dead, 0), 0);
        ASSERT_EQ(lock_flash(dead), 0);
        ASSERT_TRUE(board_of(0).flash_lock.held_by_host);
    }
};

TEST_P(LeftoverLockTest, TheFlowFreesItUnderTheClaimAndSucceeds) {
    leave_flash_lock_held();
    testsupport::Output output;
    EXPECT_EQ(captured(output, [&] { return GetParam().flow(work_dir()); }), 0) << output.out << output.err;
    EXPECT_FALSE(board_of(0).flash_lock.held_by_host);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, LeftoverLockTest,
    testing::Values(FlowCase{"SetMacAddr", [](const fs::path&) { return SetMacAddr(0, "021122A0FF01"); }},
                    FlowCase{"UpdateBios", [](const fs::path&) { return UpdateBios(0, "boot.txt"); }},
                    FlowCase{"UpdateFlash",
                             [](const fs::path& work) { return UpdateFlash(0, (work / "images").string().c_str()); }},
                    FlowCase{"RestoreBackupFlash", [](const fs::path&) { return RestoreBackupFlash(0, "flashbackup"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the claim nobody may decide that a held lock is a leftover.
TEST_F(LeftoverLockTest, IsNotClearedWithoutTheClaim) {
    leave_flash_lock_held();
    ASSERT_EQ(bind_exact_adapter(session(), 0), 0);
    clear_leftover_flash_lock(session());
    EXPECT_TRUE(board_of(0).flash_lock.held_by_host);
    const BoardClaim claim(session());
    clear_leftover_flash_lock(session());
    EXPECT_FALSE(board_of(0).flash_lock.held_by_host);
}

}  // namespace
}  // namespace cv
