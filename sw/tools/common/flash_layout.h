// Geometry of the adapter's 4 MiB serial flash and the places in it that
// the tools depend on. A ROM image held in memory uses the same offsets.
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

}  // namespace cv
