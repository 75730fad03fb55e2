#include "temperature_sensor.h"

#include "request_channel.h"
#include "session.h"

namespace cv {
namespace {

// The sensor read examines none of its register requests: a read that
// fails leaves the value it was to fill as it was (0 before the first), a
// lost write shows as a transfer that stays busy or reads nothing new.
void read_unchecked(Session& session, std::uint32_t address, std::uint32_t& value) {
    static_cast<void>(read_register(session, address, value));
}

void write_unchecked(Session& session, std::uint32_t address, std::uint32_t value) {
    static_cast<void>(write_register(session, address, value));
}

bool acquire_sensor_lock(Session& session) {
    std::uint32_t granted = 0;
    for (std::uint32_t attempt = 0; attempt < kSensorLockReads; ++attempt) {
        read_unchecked(session, kSensorLockAcquireRegister, granted);
        if (granted != 0) return true;
    }
    return false;
}

void release_sensor_lock(Session& session) {
    std::uint32_t ignored = 0;
    read_unchecked(session, kSensorLockReleaseRegister, ignored);
}

// Starts the DS75 read and waits for the controller; a failed status read
// leaves the last status seen (idle before the first).
bool transfer_temperature(Session& session, std::uint32_t& temperature) {
    write_unchecked(session, kI2cDeviceAddressRegister, kDs75BusAddress);
    write_unchecked(session, kI2cCommandRegister, kI2cStartRead);
    std::uint32_t status = 0;
    for (std::uint32_t reads = 1; reads <= kI2cStatusReads; ++reads) {
        read_unchecked(session, kI2cStatusRegister, status);
        if (reads == kI2cStatusReads) return false;
        if ((status & kI2cBusy) == 0) {
            read_unchecked(session, kI2cReadDataRegister, temperature);
            return true;
        }
    }
    return false;
}

}  // namespace

bool read_sensor_temperature(Session& session, std::uint32_t& temperature) {
    if (!acquire_sensor_lock(session)) return false;
    write_unchecked(session, kSensorLockOwnerRegister, kSensorLockOwnerTag);
    const bool ok = transfer_temperature(session, temperature);
    release_sensor_lock(session);
    return ok;
}

}  // namespace cv
