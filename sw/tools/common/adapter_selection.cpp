// Adapter discovery and selection over the process-wide device table.
#include "adapter_selection.h"

#include <cstdio>
#include <cstring>

#include "console_output.h"
#include "device_table.h"
#include "leading_decimal.h"
#include "request_channel.h"
#include "result_codes.h"
#include "transport.h"

namespace cv {
namespace {

constexpr char kNamePrefix[] = "CV_NIC";
// sizeof counts the terminating zero, so the length is 6, the characters compared before the
// device number.
constexpr std::size_t kNamePrefixLength = sizeof kNamePrefix - 1;
// Any number beyond this is out of range anyway; stop growing there.
constexpr long kNumberCap = 1000;

// Closes each handle still in the table through the transport that is active now; probe_devices
// then throws the table away.
void close_open_devices(DeviceTable& table) {
    const Transport transport = active_transport();
    for (DeviceHandle& handle : table.slots)
        if (handle != kNoHandle) transport.ops->close(transport.context, handle);
}

int first_open_device() {
    for (int number = 0; number < kDeviceCount; ++number)
        if (device_is_open(number)) return number;
    return -1;
}

// Probes again while nothing is open (a driver may have come up since);
// false after saying so when still nothing is.
bool devices_found() {
    // The probe's result is ignored; the count after it is what decides.
    if (device_table().count == 0) static_cast<void>(probe_devices());
    if (device_table().count != 0) return true;
    print_error("Device not found. Make sure driver is loaded. Exiting.\n");
    return false;
}

// Makes open device `index` current and reads its port number; `shown`
// names it in the message when it cannot be selected.
int select_port(int index, const char* shown, int* port_number) {
    if (select_adapter(index) != 0) {
        print_error("Device '%s' cannot be accessed. Exiting\n", shown);
        return result::kFailed;
    }
    const int port = query_port_number();
    // A negative port is a failure; no message is printed here and *port_number is left untouched.
    if (port < 0) return result::kFailed;
    if (port_number != nullptr) *port_number = port;
    return 0;
}

}  // namespace

int probe_devices() {
    DeviceTable& table = device_table();
    close_open_devices(table);
    // Resetting after closing drops every stale handle and the current device. probed is set even
    // when no device opens, so probe_once does not probe again.
    table = DeviceTable{};
    table.probed = true;

    const Transport transport = active_transport();
    std::uint32_t last_error = 0;
    for (int number = 0; number < kDeviceCount; ++number) {
        DeviceHandle handle = kNoHandle;
        std::uint32_t code = transport.ops->open(transport.context, number, &handle);
        // A success that hands back no handle would look like an empty slot, so it is counted as a
        // failure instead.
        if (code == 0 && handle == kNoHandle) code = kErrorInvalidHandle;
        if (code != 0) {
            // Only the code of the last failing device number is kept for the message below.
            last_error = code;
            set_last_system_error(code);
            continue;
        }
        table.slots[number] = handle;
        // The first device that opens becomes current; with only devices 1 and 3 present, that is
        // device 1.
        if (table.count++ == 0) table.current = handle;
    }
    if (table.count > 0) return 0;

    std::printf("Could not find CORVEL_NIC Driver = %d \n", int(last_error));
    return result::kFailed;
}

void probe_once() {
    if (!device_table().probed) static_cast<void>(probe_devices());
}

int find_interface(const char* name) {
    if (name == nullptr || std::strncmp(name, kNamePrefix, kNamePrefixLength) != 0) return -1;
    // The digits after the prefix give the device number, e.g. "CV_NIC2" gives 2, which must then
    // be 0-3 and open.
    const long number = leading_decimal(name + kNamePrefixLength, kNumberCap);
    if (number < 0 || number >= kDeviceCount) return -1;
    return device_is_open(int(number)) ? int(number) : -1;
}

int select_adapter(int index) {
    if (!device_is_open(index)) return result::kFailed;
    DeviceTable& table = device_table();
    table.current = table.slots[index];
    return 0;
}

int bind_adapter(int index) {
    probe_once();
    if (device_table().count == 0) return result::kFailed;
    // A device that did not open falls back to device 0, else to the lowest open number; count is
    // non-zero here, so one exists.
    if (!device_is_open(index)) index = device_is_open(0) ? 0 : first_open_device();
    return select_adapter(index);
}

int bind_exact_adapter(int index) {
    probe_once();
    // Unlike bind_adapter there is no fallback: an index that did not open fails.
    return select_adapter(index);
}

int select_interface(const char* name, int* port_number) {
    if (!devices_found()) return result::kFailed;
    // Used only in messages, so that %s is never handed a null pointer.
    const char* shown = name != nullptr ? name : "(null)";
    const int index = find_interface(name);
    if (index < 0) {
        print_error("Interface '%s' is not valid. Exiting\n", shown);
        return result::kFailed;
    }
    return select_port(index, shown, port_number);
}

int select_adapter_port(int index, int* port_number) {
    if (!devices_found()) return result::kFailed;
    const std::string name = interface_name(index);
    if (!device_is_open(index)) {
        print_error("Interface '%s' is not valid. Exiting\n", name.c_str());
        return result::kFailed;
    }
    return select_port(index, name.c_str(), port_number);
}

std::string interface_name(int index) {
    std::string name = kNamePrefix;
    // Device 0 carries no number, matching the device paths: 0 gives "CV_NIC", 3 gives "CV_NIC3".
    if (index != 0) name += std::to_string(index);
    return name;
}

}  // namespace cv
