// The boot-ROM sample data that bootgen writes works with the update on
// both boards of the default rig.
#include <gtest/gtest.h>

#include "adapter_selection.h"
#include "bootgen_files.h"
#include "bootrom_mac_fixture.h"
#include "bootrom_update.h"
#include "flash_layout.h"
#include "flash_verify.h"
#include "session.h"

namespace cv {
namespace {

using bmtest::capture;
using bmtest::Output;

class BootgenSampleTest : public bmtest::BootMacTest {};

// Writes a sample descriptor and its files for board types 12 and 11, version 3.0.12, into the
// working directory, then updates each of the rig's two devices from it.
TEST_F(BootgenSampleTest, DescriptorAndFilesUpdateEachBoardOfTheDefaultRig) {
    cvsim::BootRomSample sample;
    sample.board_types = {12, 11};
    sample.version = {3, 0, 12};
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(cvsim::write_boot_rom_sample(sample, ".", "bootrom.txt", &written, &error)) << error;
    EXPECT_EQ(written.size(), 5u);

    for (int device : {0, 1}) {
        ASSERT_EQ(select_adapter(session_, device), 0);
        // The board type read from this board's flash decides which files the update should have
        // written.
        cvsim::Board& b = *rig().board_of_device(device);
        const std::uint32_t type = b.peek_flash_word(kBoardTypeAddress);
        const bmtest::BoardData data = board_data(b);
        std::int32_t result = -2;
        const Output output = capture([&] { result = run_bootrom_update(session_, "bootrom.txt"); });
        EXPECT_EQ(result, 0) << output.err;
        EXPECT_EQ(output.err, "");
        // The files are made again for that type and version, and each must sit byte for byte at
        // its address.
        for (const cvsim::BootRomFile& file : cvsim::boot_rom_files(type, sample.version, 0))
            EXPECT_EQ(std::vector<std::uint8_t>(b.flash_data() + file.address,
                                                b.flash_data() + file.address + file.bytes.size()),
                      file.bytes);
        EXPECT_EQ(b.peek_flash_word(kUserAreaAddress + 0x83C), sample.version.word());
        // The board's own data stays; the board record is the init section's.
        bmtest::BoardData now = board_data(b);
        // The board record may change with the init section, so the old one is copied in before
        // all five areas are compared.
        now.board_info = data.board_info;
        EXPECT_EQ(now, data);
        EXPECT_EQ(b.peek_flash_word(kBoardTypeAddress), type);
        EXPECT_EQ(capture([this] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
        expect_flash_safe(b);
    }
}

}  // namespace
}  // namespace cv
