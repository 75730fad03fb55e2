// Geometry of the adapter's 4 MiB serial flash, the places in it that the
// tools and the simulated adapter depend on, the field offsets of the
// records kept there, and the serial-flash instruction codes and status
// bits. A ROM image held in memory uses the same offsets.
#pragma once

#include <cstdint>

namespace cv {

inline constexpr std::uint32_t kFlashSize = 0x400000;
inline constexpr std::uint32_t kSectorSize = 0x10000;
inline constexpr int kSectorCount = 64;
inline constexpr std::uint32_t kFlashWordSize = 4;
inline constexpr std::uint32_t kWordsPerSector = kSectorSize / kFlashWordSize;  // 16,384
inline constexpr std::uint32_t kFlashWordCount = kFlashSize / kFlashWordSize;   // 1,048,576

inline constexpr std::uint32_t sector_base(int sector) { return std::uint32_t(sector) * kSectorSize; }

// Sector 0: boot ROM and initialisation section with the board record.
inline constexpr std::uint32_t kBoardInfoAddress = 0x004000;
inline constexpr std::uint32_t kBoardInfoSize = 308;
inline constexpr std::uint32_t kBoardTypeAddress = 0x004008;

// Sector 61 is verified only while its first word is not 0.
inline constexpr int kOptionalSector = 61;
inline constexpr std::uint32_t kOptionalSectorAddress = 0x3D0000;

// Sector 62: user area (with the sector digest table), VPD, reserved area.
inline constexpr int kUserSector = 62;
inline constexpr std::uint32_t kUserSectorAddress = 0x3E0000;
inline constexpr std::uint32_t kUserAreaAddress = 0x3E8000;
inline constexpr std::uint32_t kUserAreaSize = 2112;
inline constexpr std::uint32_t kUserAreaWords = kUserAreaSize / kFlashWordSize;  // 528
inline constexpr std::uint32_t kVpdAddress = 0x3E8C00;
inline constexpr std::uint32_t kVpdSize = 1024;
inline constexpr std::uint32_t kVpdWords = kVpdSize / kFlashWordSize;  // 256
inline constexpr std::uint32_t kReservedAddress = 0x3E9000;
inline constexpr std::uint32_t kReservedSize = 4096;
inline constexpr std::uint32_t kReservedWords = kReservedSize / kFlashWordSize;  // 1024

// Sector digest table: 64 slots of 16 bytes at the start of the user area.
inline constexpr std::uint32_t kDigestTableAddress = kUserAreaAddress;
inline constexpr std::uint32_t kDigestSlotSize = 16;
inline constexpr std::uint32_t kDigestTableSize = kSectorCount * kDigestSlotSize;  // 1024

inline constexpr std::uint32_t digest_slot_address(int sector) {
    return kDigestTableAddress + std::uint32_t(sector) * kDigestSlotSize;
}

// Sector 63: copy of sector 0 made by the boot-ROM update.
inline constexpr int kBootCopySector = 63;
inline constexpr std::uint32_t kBootCopyAddress = 0x3F0000;

// Board-information record field offsets (from kBoardInfoAddress).
namespace board_info {
inline constexpr std::uint32_t kRecordLength = 0;  // not interpreted by the tools
inline constexpr std::uint32_t kRevision = 4;
inline constexpr std::uint32_t kBoardType = 8;
inline constexpr std::uint32_t kRevisionQualifier = 20;  // 3 means A2 when the chip says 2
inline constexpr std::uint32_t kCacheCheck = 44;         // non-zero: the caches passed
inline constexpr std::uint32_t kCrystalMhz = 88;
inline constexpr std::uint32_t kDdrCode = 100;
inline constexpr std::uint32_t kQdrCode = 268;
}  // namespace board_info

// User-area record field offsets (from kUserAreaAddress).
namespace user_area {
inline constexpr std::uint32_t kDigestTable = 0x000;  // 64 slots x 16 bytes
inline constexpr std::uint32_t kFirmwareVersion = 0x408;
inline constexpr std::uint32_t kExcludedOnes = 0x410;  // two words hashed as all ones
inline constexpr std::uint32_t kMacSlots = 0x418;      // 128 slots x 8 bytes
inline constexpr std::uint32_t kMacSlotSize = 8;
inline constexpr std::uint32_t kMacSlotCount = 128;
inline constexpr std::uint32_t kSerial = 0x81C;  // 32 bytes of text
inline constexpr std::uint32_t kSerialSize = 32;
inline constexpr std::uint32_t kBootRomVersion = 0x83C;
}  // namespace user_area

// VPD field offsets (from kVpdAddress).
namespace vpd {
inline constexpr std::uint32_t kMacText = 0x48;   // 12 hex digits and a NUL
inline constexpr std::uint32_t kDateCode = 0x6D;  // 4 characters, no terminator
inline constexpr std::uint32_t kChecksum = 0x74;  // bytes 0x00-0x74 sum to 0
}  // namespace vpd

// Serial-flash instruction codes, sent through the ROM controller.
namespace flash_op {
inline constexpr std::uint32_t kWriteEnable = 0x06;
inline constexpr std::uint32_t kWriteDisable = 0x04;
inline constexpr std::uint32_t kReadStatus = 0x05;
inline constexpr std::uint32_t kWriteStatus = 0x01;
inline constexpr std::uint32_t kSectorErase = 0xD8;
inline constexpr std::uint32_t kBulkErase = 0xC7;
}  // namespace flash_op

// Serial-flash status register bits.
namespace flash_status {
inline constexpr std::uint8_t kBusy = 0x01;
inline constexpr std::uint8_t kWriteEnableLatch = 0x02;
inline constexpr std::uint8_t kBlockProtectMask = 0x1C;    // BP0-BP2, bits 2-4
inline constexpr std::uint8_t kProtect = 0x08;             // BP1: what the tools set and test
inline constexpr std::uint8_t kStatusWriteDisable = 0x80;  // SRWD
}  // namespace flash_status

}  // namespace cv
