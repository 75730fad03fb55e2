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
    Selection selection;        // the page's iBoard, iPort, iDevice
    bool libraryLoaded = false;
    std::wstring selectedText;  // text of the selected tree node
    FoundList found;
    AdapterTable adapters;
};

// The page's texts; they persist between fills.
struct InfoTexts {
    std::wstring ipAddress, networkAddress, linkStatus;
    std::wstring serialNumber, boardType, chipRevision, boardRevision;
    std::wstring busLocation, portNumber, firmwareVersion, driverVersion;
    std::wstring biosVersion, onBoardMemory, hardwareMac, versionWarning;
    std::wstring interrupt, memoryRanges;
    bool showInterrupt = false;
    bool showMemory = false;
};

struct CacheTexts {
    std::wstring instruction;
    std::wstring data;
};

struct InfoFillOutcome {
    bool ran = false;                        // false: nothing was computed
    std::optional<CacheTexts> cacheTexts;    // handed to the Diagnostics page
    std::optional<std::int32_t> portNumber;  // the port's number, for a port node
};

// After every tree selection change: the texts of the Information page from
// the library's records, the system's device queries and the main window's
// tables, updated in `page` in place. A failure raised on the way is
// reported and ends the fill, leaving what was computed so far.
InfoFillOutcome RunInfoFill(const InfoFillInput& input, const LibraryExports& exports,
                            SystemDeviceQueries& queries, const FailureMessages& messages, InfoTexts& page);

}  // namespace desk
