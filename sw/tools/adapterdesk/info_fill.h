// The Information page's fill: after every tree selection change, the texts
// of the selected board or port from the library's records, the system's
// device queries and the main window's scan tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "adapter_scan.h"
#include "board_model.h"
#include "library_calls.h"

namespace desk {

class SystemDeviceQueries;

// What the fill reads of the main window and of the page.
struct InfoFillInput {
    Selection selection;        // the page's board, port and device
    bool library_loaded = false;
    std::wstring selected_text;  // text of the selected tree node
    FoundList found;
    AdapterTable adapters;
};

// The page's texts; they persist between fills.
struct InfoTexts {
    std::wstring ip_address, network_address, link_status;
    std::wstring serial_number, board_type, chip_revision, board_revision;
    std::wstring bus_location, port_number, firmware_version, driver_version;
    std::wstring bios_version, on_board_memory, hardware_mac, version_warning;
    std::wstring interrupt, memory_ranges;
    bool show_interrupt = false;
    bool show_memory = false;
};

struct CacheTexts {
    std::wstring instruction;
    std::wstring data;
};

struct InfoFillOutcome {
    bool ran = false;                        // false: nothing was computed
    std::optional<CacheTexts> cache_texts;    // handed to the Diagnostics page
    std::optional<std::int32_t> port_number;  // the port's number, for a port node
};

// After every tree selection change: the texts of the Information page from
// the library's records, the system's device queries and the main window's
// tables, updated in `page` in place. A failure raised on the way is
// reported and ends the fill, leaving what was computed so far.
InfoFillOutcome run_info_fill(const InfoFillInput& input, const LibraryExports& exports,
                              SystemDeviceQueries& queries, const FailureMessages& messages, InfoTexts& page);

}  // namespace desk
