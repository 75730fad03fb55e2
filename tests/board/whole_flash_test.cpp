// The identity comparison of two whole-flash copies: which of the areas
// that make a board itself (serial, MAC slots, VPD, reserved area, board
// type) differ, with one MAC slot left out when its change is meant.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board_records.h"
#include "flash_layout.h"
#include "sim_image_builder.h"
#include "whole_flash.h"

namespace {

using cv::IdentityComparison;

// Start of MAC slot 1: the user-area base, plus the offset of the slot table, plus one slot size,
// so slot 0 lies just before it.
constexpr std::uint32_t kMacSlot1 = cv::kUserAreaAddress + cv::kUaMacSlots + cv::kUaMacSlotSize;

// One row of the table: a change made to a copy of the image, the MAC slot index the comparison is
// told to leave out (or kNoExceptedMacSlot), and the flags that must come back.
struct IdentityCase {
    std::string name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    int excepted_mac_slot;
    IdentityComparison expected;
};

// Every case starts from this image: board type 10 and four MACs that differ only in their last
// byte.
std::vector<std::uint8_t> four_port_image() {
    cvsim::ImageConfig config;
    config.board_type = 10;
    config.macs = {{0x00, 0x0C, 0xD7, 0, 0x10, 1}, {0x00, 0x0C, 0xD7, 0, 0x10, 2},
                   {0x00, 0x0C, 0xD7, 0, 0x10, 3}, {0x00, 0x0C, 0xD7, 0, 0x10, 4}};
    return cvsim::build_image(config);
}

// XOR with 1 changes the byte whatever it held, so each flip is a real difference; the address
// must lie inside the image.
void flip(std::vector<std::uint8_t>& image, std::uint32_t address) { image[address] ^= 0x01; }

// A comparison with just the named flag set, built from the same default value that the {} rows
// expect.
IdentityComparison only(bool IdentityComparison::*field) {
    IdentityComparison comparison;
    comparison.*field = true;
    return comparison;
}

TEST(WholeFlashIdentity, NamesExactlyTheAreasThatDiffer) {
    const auto none = [](std::vector<std::uint8_t>&) {};
    const IdentityCase cases[] = {
        {"nothing changed", none, cv::kNoExceptedMacSlot, {}},
        {"serial changed", [](auto& image) { flip(image, cv::kUserAreaAddress + cv::kUaSerialNumber + 3); },
         cv::kNoExceptedMacSlot, only(&IdentityComparison::serial_differs)},
        {"MAC slot 1 changed, slot 1 excepted", [](auto& image) { flip(image, kMacSlot1 + 5); }, 1, {}},
        {"MAC slot 1 changed, slot 0 excepted", [](auto& image) { flip(image, kMacSlot1 + 5); }, 0,
         only(&IdentityComparison::macs_differ)},
        {"MAC slot 1 changed, none excepted", [](auto& image) { flip(image, kMacSlot1); }, cv::kNoExceptedMacSlot,
         only(&IdentityComparison::macs_differ)},
        {"last MAC slot changed", [](auto& image) {
             // Last byte of the last slot (index kUaMacSlotCount - 1), so excepting slot 1 cannot
             // hide the change.
             flip(image, cv::kUserAreaAddress + cv::kUaMacSlots + cv::kUaMacSlotCount * cv::kUaMacSlotSize - 1);
         }, 1, only(&IdentityComparison::macs_differ)},
        {"reserved area changed", [](auto& image) { flip(image, cv::kReservedAddress + cv::kReservedSize - 1); },
         cv::kNoExceptedMacSlot, only(&IdentityComparison::reserved_differs)},
        {"VPD changed", [](auto& image) { flip(image, cv::kVpdAddress + 0x10); }, cv::kNoExceptedMacSlot,
         only(&IdentityComparison::vpd_differs)},
        {"board type changed", [](auto& image) { flip(image, cv::kBoardTypeAddress + 3); }, cv::kNoExceptedMacSlot,
         only(&IdentityComparison::board_type_differs)},
        {"firmware and digest table changed",
         [](auto& image) {
             // A firmware byte of sector 5 and its digest slot lie outside every identity area, so
             // the expected result has no flag set.
             flip(image, cv::sector_base(5) + 100);
             flip(image, cv::digest_slot_address(5));
         },
         cv::kNoExceptedMacSlot, {}},
    };
    const std::vector<std::uint8_t> before = four_port_image();
    for (const IdentityCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh copy per case, so changes never pile up across rows.
        std::vector<std::uint8_t> after = before;
        test.change(after);
        EXPECT_EQ(cv::compare_identity(before.data(), after.data(), test.excepted_mac_slot), test.expected);
        // Swapping the images must not change the result: the comparison has no before side and
        // after side.
        EXPECT_EQ(cv::compare_identity(after.data(), before.data(), test.excepted_mac_slot), test.expected);
    }
}

}  // namespace
