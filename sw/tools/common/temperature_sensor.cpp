#include "temperature_sensor.h"

#include "request_channel.h"
#include "session.h"

namespace cv {
namespace {

// The sensor read examines none of its register requests: a read that
// fails leaves the value it was to fill as it was (0 before the first), a
// lost write shows as a transfer that stays busy or reads nothing new.
void read_unchecked(std::uint32_t address, std::uint32_t& value) {
    static_cast<void>(read_register(legacy_session(), address, value));
}

void write_unchecked(std::uint32_t address, std::uint32_t value) {
    static_cast<void>(write_register(legacy_session(), address, value));
}

bool acquire_sensor_lock() {
    std::uint32_t granted = 0;
    for (std::uint32_t attempt = 0; attempt < kSensorLockReads; ++attempt) {
        read_unchecked(kSensorLockAcquireRegister, granted);
        if (granted != 0) return true;
    }
    return false;
}

void release_sensor_lock() {
    std::uint32_t ignored = 0;
    read_unchecked(kSensorLockReleaseRegister, ignored);
}

// Starts the DS75 read and waits for the controller; a failed status read
// leaves the last status seen (idle before the first).
bool transfer_temperature(std::uint32_t& temperature) {
    write_unchecked(kI2cDeviceAddressRegister, kDs75BusAddress);
    write_unchecked(kI2cCommandRegister, kI2cStartRead);
    std::uint32_t status = 0;
    for (std::uint32_t reads = 1; reads <= kI2cStatusReads; ++reads) {
        read_unchecked(kI2cStatusRegister, status);
        if (reads == kI2cStatusReads) return false;
        if ((status & kI2cBusy) == 0) {
            read_unchecked(kI2cReadDataRegister, temperature);
            return true;
        }
    }
    return false;
}

}  // namespace

bool read_sensor_temperature(std::uint32_t& temperature) {
    if (!acquire_sensor_lock()) return false;
    write_unchecked(kSensorLockOwnerRegister, kSensorLockOwnerTag);
    const bool ok = transfer_temperature(temperature);
    release_sensor_lock();
    return ok;
}

}  // namespace cv
