#include "info_fill.h"

#include <algorithm>
#include <array>
#include <exception>

#include "board_records.h"
#include "device_texts.h"
#include "info_texts.h"
#include "record_fields.h"
#include "system_device_queries.h"
#include "version_check.h"

namespace desk {

namespace {

constexpr std::size_t kVersionBuffer = 32;
constexpr std::size_t kMacTextBuffer = 32;

using BoardInfoBuffer = std::array<std::uint8_t, kBoardInfoBufferSize>;
using SummaryBuffer = std::array<std::uint8_t, kBoardSummaryBufferSize>;

// What one fill reads of the selected board.
struct BoardFacts {
    std::wstring serial, boardType, chipRevision, boardRevision, memory;
    std::wstring firmware, bios;
    CacheTexts caches;
};

// The calls and queries one fill makes.
struct InfoFillSources {
    const LibraryExports& exports;
    SystemDeviceQueries& queries;
    const FailureMessages& messages;
};

bool EntryNamed(const InfoFillInput& input, std::size_t i, const std::wstring& name) {
    return SameTrimmed(WidenBytes(input.adapters[i].portLabel), name);
}

// Index of the adapter-table entry named `name` (both trimmed): the selected
// adapter's own entry when it carries that name, else the first one that
// does. Ports of two boards of one type share their labels; without the
// selected entry first, the second board's port would show the port number
// and hardware MAC address of the first board's.
std::optional<std::size_t> AdapterTableIndex(const InfoFillInput& input, const std::wstring& name) {
    const std::int32_t selected = input.selection.iDevice;
    if (selected >= 0 && static_cast<std::size_t>(selected) < input.adapters.size() &&
        EntryNamed(input, static_cast<std::size_t>(selected), name)) {
        return static_cast<std::size_t>(selected);
    }
    for (std::size_t i = 0; i < input.adapters.size(); ++i) {
        if (EntryNamed(input, i, name)) return i;
    }
    return std::nullopt;
}

BoardFacts ReadBoard(const LibraryExports& exports, std::int32_t device) {
    BoardFacts facts;
    BoardInfoBuffer caInfo{};
    SummaryBuffer caCorvelInfo{};
    if (exports.GetBoardInfo(exports.context, device, caInfo.data(), caCorvelInfo.data())) {
        facts.boardRevision = std::to_wstring(U32Field(caInfo, cv::kBiBoardRevision));
        facts.serial = TextField(caCorvelInfo, cv::kBsSerial, cv::kSerialNumberSize);
        facts.chipRevision = TextField(caCorvelInfo, cv::kBsChipRevision, cv::kBsChipRevisionSize);
        facts.boardType = TextField(caCorvelInfo, cv::kBsBoardName, cv::kBsBoardNameSize);
        facts.memory =
            OnBoardMemoryText(U32Field(caCorvelInfo, cv::kBsDdrSizeCode), U32Field(caCorvelInfo, cv::kBsQdrSizeMb));
        facts.caches.instruction = CacheStatusText(U32Field(caCorvelInfo, cv::kBsIcacheStatus));
        facts.caches.data = CacheStatusText(U32Field(caCorvelInfo, cv::kBsDcacheStatus));
    }
    std::array<std::uint8_t, kVersionBuffer> version{};
    if (!exports.GetBoardFirmwareVersion(exports.context, device, version.data())) return facts;
    facts.firmware = VersionText(version);
    version.fill(0);
    if (exports.GetBoardBiosVersion(exports.context, device, version.data())) facts.bios = VersionText(version);
    return facts;
}

// The instance location of the board's last port in the found list; the
// instance numbered like the board slot when the list names no port of it.
std::wstring BoardBusLocation(const InfoFillInput& input, SystemDeviceQueries& queries, const std::wstring& serial) {
    const std::wstring boardLabel = WidenBytes(kBoardPrefix) + serial;
    std::wstring strLocalFriendlyName;
    const auto count = static_cast<std::size_t>(std::clamp(input.found.count, 0, kMaxAdapters));
    for (std::size_t i = 0; i < count; ++i) {
        const FoundEntry& entry = input.found.entries[i];
        if (WidenBytes(entry.boardLabel) == boardLabel) strLocalFriendlyName = WidenBytes(entry.portLabel);
    }
    if (strLocalFriendlyName.empty()) return queries.InstanceLocation(input.selection.iBoard);
    const auto instance = FindRegistryInstance(queries, strLocalFriendlyName);
    return instance ? queries.InstanceLocation(*instance) : std::wstring();
}

void FillBoardTexts(const InfoFillInput& input, SystemDeviceQueries& queries, const BoardFacts& board,
                    InfoTexts& page) {
    page.serialNumber = board.serial;
    page.boardType = board.boardType;
    page.chipRevision = board.chipRevision;
    page.boardRevision = board.boardRevision;
    page.busLocation = BoardBusLocation(input, queries, board.serial);
    page.onBoardMemory = board.memory;
    page.biosVersion = board.bios;
    for (auto* text : {&page.ipAddress, &page.networkAddress, &page.linkStatus, &page.portNumber,
                       &page.driverVersion, &page.hardwareMac}) {
        *text = kNotAvailable;
    }
    page.versionWarning.clear();
    page.showInterrupt = false;
    page.showMemory = false;
}

std::wstring LinkText(const InfoFillSources& sources, std::int32_t device) {
    try {
        const ExportResult status = sources.exports.GetLinkStatus(sources.exports.context, device);
        return (status && *status == 0) ? kLinkUpText : kLinkDownText;
    } catch (const std::exception& e) {
        sources.messages.BindingFailure(sources.messages.context, e.what());
        return kLinkDownText;
    }
}

std::wstring HardwareMac(const InfoFillSources& sources, std::int32_t tableIndex) {
    try {
        std::array<char, kMacTextBuffer> text{};
        const ExportResult result = sources.exports.GetMacAddr(sources.exports.context, tableIndex, text.data());
        if (!result || *result != 0) return kBadMacText;
        return HardwareMacText(text);
    } catch (const std::exception& e) {
        sources.messages.BindingFailure(sources.messages.context, e.what());
        return kNotAvailable;
    }
}

// Upgrade the driver when its registry entry is incomplete; otherwise
// compare the firmware with the driver version cut to three fields.
std::wstring WarningLine(SystemDeviceQueries& queries, std::optional<int> instance, const std::wstring& firmware) {
    if (!instance || !queries.InstanceDriverReadable(*instance)) return VersionWarningLine(1);
    const std::wstring driver = TruncateDriverVersion(queries.InstanceDriverVersion(*instance));
    return VersionWarningLine(CompareFirmwareWithDriver(firmware, driver));
}

std::int32_t FillPortTexts(const InfoFillInput& input, const InfoFillSources& sources, const BoardFacts& board,
                           InfoTexts& page) {
    SystemDeviceQueries& queries = sources.queries;
    const std::wstring& node = input.selectedText;
    const auto tableIndex = AdapterTableIndex(input, node);
    const std::int32_t portNumber = tableIndex ? input.adapters[*tableIndex].portNumber : 0;
    const auto instance = FindRegistryInstance(queries, node);

    std::wstring ip = OrNotAvailable(instance ? queries.InstanceIpAddress(*instance) : L"");
    const std::wstring link = LinkText(sources, input.selection.iDevice);
    if (link != kLinkUpText) ip = kNotAvailable;
    const std::wstring driver = OrNotAvailable(instance ? queries.InstanceDriverVersionAndDate(*instance) : L"");

    page.busLocation = instance ? queries.InstanceLocation(*instance) : L"";
    page.ipAddress = ip;
    page.networkAddress = OrNotAvailable(instance ? queries.InstanceNetworkAddress(*instance) : kNullText);
    page.linkStatus = link;
    page.portNumber = std::to_wstring(portNumber);
    page.driverVersion = driver;
    page.hardwareMac = OrNotAvailable(HardwareMac(sources, static_cast<std::int32_t>(tableIndex.value_or(0))));
    page.versionWarning = driver == kNotAvailable ? L"" : WarningLine(queries, instance, board.firmware);

    queries.RefreshDeviceNameList();
    page.memoryRanges = OrNotAvailable(queries.MemoryRanges(node));
    page.interrupt = OrNotAvailable(queries.Interrupt(node));
    page.showInterrupt = true;
    page.showMemory = true;
    return portNumber;
}

InfoFillOutcome InfoFillSteps(const InfoFillInput& input, const InfoFillSources& sources, InfoTexts& page) {
    InfoFillOutcome outcome;
    outcome.ran = true;
    const BoardFacts board = ReadBoard(sources.exports, input.selection.iDevice);
    if (input.selection.iBoard != -1) FillBoardTexts(input, sources.queries, board, page);
    if (input.selection.iPort != -1) outcome.portNumber = FillPortTexts(input, sources, board, page);
    page.firmwareVersion = board.firmware;
    outcome.cacheTexts = board.caches;
    return outcome;
}

}  // namespace

InfoFillOutcome RunInfoFill(const InfoFillInput& input, const LibraryExports& exports,
                            SystemDeviceQueries& queries, const FailureMessages& messages, InfoTexts& page) {
    if (input.selection.iDevice == -1 || !input.libraryLoaded) return {};
    try {
        return InfoFillSteps(input, {exports, queries, messages}, page);
    } catch (const std::exception& e) {
        messages.FillFailure(messages.context, e.what());
        InfoFillOutcome stopped;
        stopped.ran = true;
        return stopped;
    }
}

}  // namespace desk
