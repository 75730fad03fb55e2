// Adapter discovery and selection over a Session's device table.
#include "adapter_selection.h"

#include <cstdio>
#include <cstring>

#include "console_output.h"
#include "device_table.h"
#include "leading_decimal.h"
#include "request_channel.h"
#include "result_codes.h"
#include "session.h"
#include "transport.h"

namespace cv {
namespace {

constexpr char kNamePrefix[] = "CV_NIC";
// sizeof counts the terminating null, so subtracting 1 gives the six prefix characters.
constexpr std::size_t kNamePrefixLength = sizeof kNamePrefix - 1;
// Any number beyond this is out of range anyway; stop growing there.
constexpr long kNumberCap = 1000;

// Only slots that hold a handle are closed. probe_devices clears the table right after this.
void close_open_devices(Session& session) {
    const Transport& transport = session.transport;
    for (DeviceHandle& handle : session.devices.slots)
        if (handle != kNoHandle) transport.ops->close(transport.context, handle);
}

int first_open_device(const Session& session) {
    for (int number = 0; number < kDeviceCount; ++number)
        if (device_is_open(session, number)) return number;
    return -1;
}

// Probes again while nothing is open (a driver may have come up since);
// false after saying so when still nothing is.
bool devices_found(Session& session) {
    // The probe runs only when nothing is open, so devices already open are not closed and
    // reopened.
    if (session.devices.count == 0) static_cast<void>(probe_devices(session));
    if (session.devices.count != 0) return true;
    print_error(session, "Device not found. Make sure driver is loaded. Exiting.\n");
    return false;
}

// Makes open device `index` current and reads its port number; `shown`
// names it in the message when it cannot be selected.
int select_port(Session& session, int index, const char* shown, int* port_number) {
    if (select_adapter(session, index) != 0) {
        print_error(session, "Device '%s' cannot be accessed. Exiting\n", shown);
        return result::kFailed;
    }
    // A negative port number counts as failure, and no further message is printed here.
    const int port = query_port_number(session);
    if (port < 0) return result::kFailed;
    if (port_number != nullptr) *port_number = port;
    return 0;
}

}  // namespace

int probe_devices(Session& session) {
    close_open_devices(session);
    DeviceTable& table = session.devices;
    // Clearing the table drops the old slots, count and current device. probed is set even if
    // nothing opens, so probe_once will not probe again.
    table = DeviceTable{};
    table.probed = true;

    const Transport& transport = session.transport;
    std::uint32_t last_error = 0;
    for (int number = 0; number < kDeviceCount; ++number) {
        DeviceHandle handle = kNoHandle;
        std::uint32_t code = transport.ops->open(transport.context, number, &handle);
        // A reported success that returns no handle is treated as an error, so the slot stays
        // empty.
        if (code == 0 && handle == kNoHandle) code = kErrorInvalidHandle;
        if (code != 0) {
            last_error = code;
            // Each failure overwrites the code, so the message below shows the code of the last
            // device that failed.
            session.last_system_error = code;
            continue;
        }
        table.slots[number] = handle;
        // The post-increment makes the first device that opens current. For example, if 0 fails
        // and 1 and 2 open, slot 1's handle becomes current.
        if (table.count++ == 0) table.current = handle;
    }
    if (table.count > 0) return 0;

    std::fprintf(session.out, "Could not find CORVEL_NIC Driver = %d \n", int(last_error));
    return result::kFailed;
}

void probe_once(Session& session) {
    if (!session.devices.probed) static_cast<void>(probe_devices(session));
}

int find_interface(Session& session, const char* name) {
    // For example, "CV_NIC2" gives 2 when device 2 is open. A name without the prefix, or a number
    // of 4 or more, gives -1.
    if (name == nullptr || std::strncmp(name, kNamePrefix, kNamePrefixLength) != 0) return -1;
    // The cap stops a long run of digits from growing without bound.
    const long number = leading_decimal(name + kNamePrefixLength, kNumberCap);
    if (number < 0 || number >= kDeviceCount) return -1;
    return device_is_open(session, int(number)) ? int(number) : -1;
}

int select_adapter(Session& session, int index) {
    if (!device_is_open(session, index)) return result::kFailed;
    DeviceTable& table = session.devices;
    table.current = table.slots[index];
    return 0;
}

int bind_adapter(Session& session, int index) {
    probe_once(session);
    if (session.devices.count == 0) return result::kFailed;
    // Example: if index 2 is not open, device 0 is used when it is open; otherwise the first open
    // device is used.
    if (!device_is_open(session, index)) index = device_is_open(session, 0) ? 0 : first_open_device(session);
    return select_adapter(session, index);
}

int bind_exact_adapter(Session& session, int index) {
    probe_once(session);
    // No fall-back here, so a closed index gives -1.
    return select_adapter(session, index);
}

int select_interface(Session& session, const char* name, int* port_number) {
    if (!devices_found(session)) return result::kFailed;
    // "(null)" keeps a null name from being passed to %s.
    const char* shown = name != nullptr ? name : "(null)";
    const int index = find_interface(session, name);
    if (index < 0) {
        print_error(session, "Interface '%s' is not valid. Exiting\n", shown);
        return result::kFailed;
    }
    return select_port(session, index, shown, port_number);
}

int select_adapter_port(Session& session, int index, int* port_number) {
    if (!devices_found(session)) return result::kFailed;
    const std::string name = interface_name(index);
    if (!device_is_open(session, index)) {
        print_error(session, "Interface '%s' is not valid. Exiting\n", name.c_str());
        return result::kFailed;
    }
    return select_port(session, index, name.c_str(), port_number);
}

std::string interface_name(int index) {
    std::string name = kNamePrefix;
    // Index 0 takes no suffix, so "CV_NIC" and find_interface's "CV_NIC0" both name device 0;
    // index 3 gives "CV_NIC3".
    if (index != 0) name += std::to_string(index);
    return name;
}

}  // namespace cv
