// The adapter's chip registers that the tools read or write and the
// simulated adapter gives a meaning to: board report, test windows, flash
// and sensor locks, ROM controller, processor cores, temperature sensor.
#pragma once

#include <cstdint>

namespace cv::reg {

inline constexpr std::uint32_t kChipRevision = 0x06100008;
inline constexpr std::uint32_t kFlashLockAcquire = 0x0611C010;  // read: 1 = granted
inline constexpr std::uint32_t kFlashLockRelease = 0x0611C014;  // read: releases
inline constexpr std::uint32_t kSensorLockAcquire = 0x0611C020;  // read: non-zero = granted
inline constexpr std::uint32_t kSensorLockRelease = 0x0611C024;  // read: releases
inline constexpr std::uint32_t kDdrControl = 0x06200000;  // bit 4: ECC
inline constexpr std::uint32_t kWindowIndex = 0x06700060;
inline constexpr std::uint32_t kWindowData = 0x06700064;
inline constexpr std::uint32_t kCoreControl0 = 0x07100030;  // + c * kCoreStride; write back to restart
inline constexpr std::uint32_t kCoreHalt0 = 0x0710003C;     // + c * kCoreStride; write 1 to halt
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

// Values the registers above carry.
inline constexpr std::uint32_t kRomDoneBit = 0x2;     // in kRomStatus
inline constexpr std::uint32_t kI2cBusyBit = 0x4;     // in kI2cStatus
inline constexpr std::uint32_t kI2cStartRead = 7;     // written to kI2cStart
inline constexpr std::uint32_t kDs75Address = 0x48;   // the sensor's bus address
inline constexpr std::uint32_t kFlashLockOwnerTag = 0x06A106A1;   // in kFlashLockOwner
inline constexpr std::uint32_t kSensorLockOwnerTag = 0x48414C00;  // in kSensorLockOwner

}  // namespace cv::reg
