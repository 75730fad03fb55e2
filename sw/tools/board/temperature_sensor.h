// The adapter's DS75 temperature sensor, read through its I2C controller
// under the sensor lock (a hardware semaphore the adapter's own firmware
// shares). The console tool's monitor and the maintenance tool read it.
#pragma once

#include <cstdint>

#include "registers.h"

namespace cv {

struct Session;

// Sensor lock (a hardware semaphore guarding the I2C controller).
inline constexpr std::uint32_t kSensorLockAcquireRegister = reg::kSensorLockAcquire;  // read: non-zero = granted
inline constexpr std::uint32_t kSensorLockReleaseRegister = reg::kSensorLockRelease;  // read: releases
inline constexpr std::uint32_t kSensorLockOwnerRegister = reg::kSensorLockOwner;
inline constexpr std::uint32_t kSensorLockOwnerTag = reg::kSensorLockOwnerTag;
inline constexpr std::uint32_t kSensorLockReads = 100001;  // first try and 100,000 retries

// I2C controller.
inline constexpr std::uint32_t kI2cDeviceAddressRegister = reg::kI2cDeviceAddress;
inline constexpr std::uint32_t kDs75BusAddress = reg::kDs75Address;
inline constexpr std::uint32_t kI2cCommandRegister = reg::kI2cStart;
inline constexpr std::uint32_t kI2cStartRead = reg::kI2cStartRead;
inline constexpr std::uint32_t kI2cStatusRegister = reg::kI2cStatus;
inline constexpr std::uint32_t kI2cBusy = reg::kI2cBusyBit;
inline constexpr std::uint32_t kI2cStatusReads = 3000;  // the last one always fails
inline constexpr std::uint32_t kI2cReadDataRegister = reg::kI2cReadData;

// Reads the sensor under the sensor lock. False when the lock is not
// granted or the transfer is still busy at the last status read.
bool read_sensor_temperature(Session& session, std::uint32_t& temperature);

}  // namespace cv
