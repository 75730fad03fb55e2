// The Information fill: after every tree selection change it computes the
// texts of the Information page from the library's records, the system's
// device queries and the main window's tables. Window-free; the page only
// copies the result into its controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device_queries.h"
#include "found_list.h"
#include "page_exports.h"
#include "selection.h"

namespace desk {

// What the fill reads of the main window.
struct InfoFillInput {
    Selection selection;      // iBoard, iPort, iDevice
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

class InfoFill {
public:
    InfoFill(PageExports& exports, DeviceQueries& queries, FailureMessages& messages);

    // Updates `page` in place. A failure raised on the way is reported and
    // ends the fill, leaving what was computed so far.
    InfoFillOutcome Run(const InfoFillInput& input, InfoTexts& page);

private:
    struct BoardFacts;

    InfoFillOutcome RunSteps(const InfoFillInput& input, InfoTexts& page);
    BoardFacts ReadBoard(std::int32_t device);
    std::wstring BoardBusLocation(const InfoFillInput& input, const std::wstring& serial);
    void FillBoardTexts(const InfoFillInput& input, const BoardFacts& board, InfoTexts& page);
    std::int32_t FillPortTexts(const InfoFillInput& input, const BoardFacts& board, InfoTexts& page);
    std::wstring LinkText(std::int32_t device);
    std::wstring HardwareMac(std::int32_t tableIndex);
    std::wstring WarningLine(std::optional<int> instance, const std::wstring& firmware);

    PageExports& exports_;
    DeviceQueries& queries_;
    FailureMessages& messages_;
};

}  // namespace desk
