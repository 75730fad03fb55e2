// Geometry and register map of the simulated Corvel adapter: the flash
// layout, the serial-flash instruction codes and status bits, and every
// chip register the simulator gives a meaning to (board records, test
// results, flash lock and ROM controller, cores, temperature sensor).
// Named constants only; no behaviour.
#pragma once

#include <cstdint>

namespace cvsim {

// "For ever" in every count that the simulator takes (hold counts, busy
// counts, fault repetitions).
inline constexpr std::uint32_t kForever = 0xFFFFFFFFu;

inline constexpr int kMaxDevices = 4;  // device numbers 0-3
inline constexpr int kMaxBoards = 4;
inline constexpr int kCoreCount = 4;

// ---- flash geometry and layout --------------------------------------------
inline constexpr std::uint32_t kFlashSize = 0x400000;  // 4 MiB
inline constexpr std::uint32_t kSectorSize = 0x10000;  // 64 KiB
inline constexpr unsigned kSectorCount = 64;

inline constexpr std::uint32_t kBoardInfoAddress = 0x004000;  // 308-byte record
inline constexpr std::uint32_t kBoardInfoSize = 308;
inline constexpr std::uint32_t kOptionalSectorAddress = 0x3D0000;  // sector 61
inline constexpr unsigned kUserSector = 62;
inline constexpr std::uint32_t kUserSectorAddress = 0x3E0000;
inline constexpr std::uint32_t kUserAreaAddress = 0x3E8000;  // 2112-byte record
inline constexpr std::uint32_t kUserAreaSize = 0x840;
inline constexpr std::uint32_t kVpdAddress = 0x3E8C00;  // 1024 bytes
inline constexpr std::uint32_t kVpdSize = 0x400;
inline constexpr std::uint32_t kReservedAddress = 0x3E9000;  // 4096 bytes
inline constexpr std::uint32_t kReservedSize = 0x1000;
inline constexpr std::uint32_t kBootCopyAddress = 0x3F0000;  // sector 63

// Board-information record field offsets (from 0x4000).
namespace board_info {
inline constexpr std::uint32_t kRecordLength = 0;  // not interpreted by the tools
inline constexpr std::uint32_t kRevision = 4;
inline constexpr std::uint32_t kBoardType = 8;
inline constexpr std::uint32_t kRevisionQualifier = 20;
inline constexpr std::uint32_t kCacheCheck = 44;
inline constexpr std::uint32_t kCrystalMhz = 88;
inline constexpr std::uint32_t kDdrCode = 100;
inline constexpr std::uint32_t kQdrCode = 268;
}  // namespace board_info

// User-area record field offsets (from 0x3E8000).
namespace user_area {
inline constexpr std::uint32_t kDigestTable = 0x000;  // 64 slots x 16 bytes
inline constexpr std::uint32_t kFirmwareVersion = 0x408;
inline constexpr std::uint32_t kExcludedOnes = 0x410;  // two words hashed as all ones
inline constexpr std::uint32_t kMacSlots = 0x418;      // 128 slots x 8 bytes
inline constexpr std::uint32_t kMacSlotSize = 8;
inline constexpr std::uint32_t kSerial = 0x81C;  // 32 bytes of text
inline constexpr std::uint32_t kSerialSize = 32;
inline constexpr std::uint32_t kBootRomVersion = 0x83C;
}  // namespace user_area

// VPD field offsets (from 0x3E8C00), as update_vpd_area fills them.
namespace vpd {
inline constexpr std::uint32_t kMacText = 0x48;   // 12 hex digits + NUL
inline constexpr std::uint32_t kDateCode = 0x6D;  // 4 characters
inline constexpr std::uint32_t kChecksum = 0x74;  // bytes 0x00-0x74 sum to 0
}  // namespace vpd

// ---- serial flash ----------------------------------------------------------
namespace op {
inline constexpr std::uint32_t kWriteEnable = 0x06;
inline constexpr std::uint32_t kWriteDisable = 0x04;
inline constexpr std::uint32_t kReadStatus = 0x05;
inline constexpr std::uint32_t kWriteStatus = 0x01;
inline constexpr std::uint32_t kSectorErase = 0xD8;
inline constexpr std::uint32_t kBulkErase = 0xC7;
}  // namespace op

namespace status_bit {
inline constexpr std::uint8_t kBusy = 0x01;
inline constexpr std::uint8_t kWriteEnableLatch = 0x02;
inline constexpr std::uint8_t kBlockProtectMask = 0x1C;  // BP0-BP2, bits 2-4
inline constexpr std::uint8_t kStatusWriteDisable = 0x80;  // SRWD, stored only
}  // namespace status_bit

// ---- chip registers --------------------------------------------------------
namespace reg {
inline constexpr std::uint32_t kChipRevision = 0x06100008;
inline constexpr std::uint32_t kFlashLockAcquire = 0x0611C010;
inline constexpr std::uint32_t kFlashLockRelease = 0x0611C014;
inline constexpr std::uint32_t kSensorLockAcquire = 0x0611C020;
inline constexpr std::uint32_t kSensorLockRelease = 0x0611C024;
inline constexpr std::uint32_t kDdrControl = 0x06200000;  // bit 4: ECC
inline constexpr std::uint32_t kWindowIndex = 0x06700060;
inline constexpr std::uint32_t kWindowData = 0x06700064;
inline constexpr std::uint32_t kCoreControl0 = 0x07100030;  // + c * kCoreStride
inline constexpr std::uint32_t kCoreHalt0 = 0x0710003C;     // + c * kCoreStride
inline constexpr std::uint32_t kCoreStride = 0x100000;
inline constexpr std::uint32_t kDcacheControl = 0x0750004C;  // bit 3: disabled
inline constexpr std::uint32_t kIcacheControl = 0x0760004C;  // bit 3: disabled
inline constexpr std::uint32_t kQdrControl = 0x07D00000;     // bit 0: ECC
inline constexpr std::uint32_t kFlashLockOwner = 0x08202100;
inline constexpr std::uint32_t kSensorLockOwner = 0x08202104;
inline constexpr std::uint32_t kRunningFwMajor = 0x08202150;
inline constexpr std::uint32_t kRunningFwMinor = 0x08202154;
inline constexpr std::uint32_t kRunningFwSub = 0x08202158;
inline constexpr std::uint32_t kTemperatureStatus = 0x082023B4;
inline constexpr std::uint32_t kCounter = 0x08800220;  // free-running, core clock
inline constexpr std::uint32_t kRomStatus = 0x09300004;  // bit 1: done
inline constexpr std::uint32_t kMemClockDivider = 0x09300024;  // low 4 bits
inline constexpr std::uint32_t kRomInstruction = 0x09310004;
inline constexpr std::uint32_t kRomAddress = 0x09310008;
inline constexpr std::uint32_t kRomWriteData = 0x0931000C;
inline constexpr std::uint32_t kRomAddressBytes = 0x09310010;
inline constexpr std::uint32_t kRomReadData = 0x09310018;
inline constexpr std::uint32_t kI2cStart = 0x09B00010;  // write 7 starts a read
inline constexpr std::uint32_t kI2cStatus = 0x09B00028;  // bit 2: busy
inline constexpr std::uint32_t kI2cDeviceAddress = 0x09B00080;
inline constexpr std::uint32_t kI2cReadData = 0x09B00088;

inline constexpr std::uint32_t core_halt(int core) { return kCoreHalt0 + std::uint32_t(core) * kCoreStride; }
inline constexpr std::uint32_t core_control(int core) {
    return kCoreControl0 + std::uint32_t(core) * kCoreStride;
}
}  // namespace reg

inline constexpr std::uint32_t kRomDoneBit = 0x2;
inline constexpr std::uint32_t kI2cBusyBit = 0x4;
inline constexpr std::uint32_t kI2cStartRead = 7;
inline constexpr std::uint32_t kDs75Address = 0x48;

// Test ids answered with a per-port result code.
inline constexpr std::uint32_t kFirstTestId = 8;
inline constexpr std::uint32_t kLastTestId = 15;
inline constexpr bool is_test_id(std::uint32_t command) {
    return command >= kFirstTestId && command <= kLastTestId && command != 9;
}

// ---- little-endian helpers on byte arrays ----------------------------------
inline std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline void store_le32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// MAC address in transmission order (byte 0 first).
struct MacAddress {
    std::uint8_t bytes[6] = {0, 0, 0, 0, 0, 0};
    friend bool operator==(const MacAddress&, const MacAddress&) = default;
};

// Version word: byte 0 major, byte 1 minor, bytes 2-3 sub-version (LE).
struct Version {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t sub = 0;
    constexpr std::uint32_t word() const {
        return std::uint32_t(major) | std::uint32_t(minor) << 8 | std::uint32_t(sub) << 16;
    }
    friend bool operator==(const Version&, const Version&) = default;
};

}  // namespace cvsim
