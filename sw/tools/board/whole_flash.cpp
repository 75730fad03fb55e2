/*
 * Reads the whole flash of the current device into a byte copy and compares the identity areas of
 * two such copies. read_whole_flash reads every flash word into a temporary word buffer and
 * converts it to bytes only once the read has succeeded. compare_identity checks each area with
 * memcmp at the same address in both copies, so both pointers must reach past the highest area it
 * checks, which a copy from read_whole_flash does.
 */
#include "whole_flash.h"

#include <cstring>
#include <memory>
#include <new>

#include "board_records.h"
#include "flash_layout.h"
#include "flash_read.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

// MAC slot n starts n * kUaMacSlotSize bytes past this address.
constexpr std::uint32_t kMacRegion = kUserAreaAddress + kUaMacSlots;
constexpr std::uint32_t kSerialAddress = kUserAreaAddress + kUaSerialNumber;

bool differs(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t address, std::uint32_t size) {
    return std::memcmp(a + address, b + address, size) != 0;
}

// kNoExceptedMacSlot (-1) matches no slot number, so every slot is compared.
bool macs_differ_but(const std::uint8_t* a, const std::uint8_t* b, int excepted_slot) {
    for (std::uint32_t slot = 0; slot < kUaMacSlotCount; ++slot) {
        if (int(slot) == excepted_slot) continue;
        if (differs(a, b, kMacRegion + slot * kUaMacSlotSize, kUaMacSlotSize)) return true;
    }
    return false;
}

}  // namespace

std::int32_t read_whole_flash(Session& session, FlashBytes& flash) {
    // With nothrow new, a failed allocation returns kOutOfMemory instead of throwing.
    std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[kFlashWordCount]);
    if (!words) return result::kOutOfMemory;
    const std::int32_t read = read_flash(session, 0, kFlashWordCount, words.get());
    // On a failed read, `flash` keeps its earlier contents and size.
    if (read != 0) return read;
    flash.resize(kFlashSize);
    words_to_bytes({words.get(), kFlashWordCount}, flash);
    return result::kOk;
}

IdentityComparison compare_identity(const std::uint8_t* a, const std::uint8_t* b, int excepted_mac_slot) {
    IdentityComparison result;
    result.serial_differs = differs(a, b, kSerialAddress, kSerialNumberSize);
    result.macs_differ = macs_differ_but(a, b, excepted_mac_slot);
    result.reserved_differs = differs(a, b, kReservedAddress, kReservedSize);
    result.vpd_differs = differs(a, b, kVpdAddress, kVpdSize);
    result.board_type_differs = differs(a, b, kBoardTypeAddress, kFlashWordSize);
    return result;
}

}  // namespace cv
