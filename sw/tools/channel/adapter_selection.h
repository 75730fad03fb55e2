// Adapter discovery and selection. Adapter index k, interface name
// "CV_NICk" ("CV_NIC" for 0) and device number k all mean the same device;
// an index or name of a device that did not open is treated as out of range.
#pragma once

#include <string>

namespace cv {

struct Session;

// Opens device numbers 0-3 into the Session's device table; the first one
// that opened becomes the current device. 0 when any opened, otherwise -1
// after "Could not find CORVEL_NIC Driver = %d \n" on the Session's output.
[[nodiscard]] int probe_devices(Session& session);

// probe_devices unless a probe has run in this Session. What opened is in
// the device table: the callers look there, not at the probe's result.
void probe_once(Session& session);

// Adapter index named by an interface name, or -1 (wrong prefix, number
// outside 0-3, or device not open). Prints nothing.
[[nodiscard]] int find_interface(Session& session, const char* name);

// Makes adapter `index` the current device: 0, or -1 when it is not open.
[[nodiscard]] int select_adapter(Session& session, int index);

// First step of every adapter-bound export that only reads: probes once,
// then selects `index`, falling back to index 0 (or the first open device)
// when `index` is not open. -1 only when no device is open.
[[nodiscard]] int bind_adapter(Session& session, int index);

// First step of work that changes or interrupts a board (flash flows,
// diagnostics): probes once, then selects `index` only. -1 when `index`
// names no open device, so such work never lands on another board.
[[nodiscard]] int bind_exact_adapter(Session& session, int index);

// Selects the adapter named `name` and reads its port number into
// `port_number` (optional). 0, or -1 after printing the reason.
[[nodiscard]] int select_interface(Session& session, const char* name, int* port_number);

// The same for adapter `index` (the device number), with the same checks
// and messages, the index shown by its interface name.
[[nodiscard]] int select_adapter_port(Session& session, int index, int* port_number);

// Interface name of adapter index 0-3: "CV_NIC", "CV_NIC1", ...
std::string interface_name(int index);

}  // namespace cv
