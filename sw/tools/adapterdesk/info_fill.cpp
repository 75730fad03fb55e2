#include "info_fill.h"

#include <algorithm>
#include <array>
#include <exception>

#include "board_records.h"
#include "desk_text.h"
#include "info_texts.h"
#include "text_convert.h"
#include "version_check.h"

namespace desk {

namespace {

constexpr std::size_t kBoardInfoBuffer = 2048;
constexpr std::size_t kSummaryBuffer = 1024;
constexpr std::size_t kSmallBuffer = 32;
constexpr const wchar_t* kBoardLabelPrefix = L"Board#";

using BoardInfoBuffer = std::array<std::uint8_t, kBoardInfoBuffer>;
using SummaryBuffer = std::array<std::uint8_t, kSummaryBuffer>;
using SmallBuffer = std::array<std::uint8_t, kSmallBuffer>;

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

}  // namespace

struct InfoFill::BoardFacts {
    std::wstring serial, boardType, chipRevision, boardRevision, memory;
    std::wstring firmware, bios;
    CacheTexts caches;
};

InfoFill::InfoFill(PageExports& exports, DeviceQueries& queries, FailureMessages& messages)
    : exports_(exports), queries_(queries), messages_(messages) {}

InfoFillOutcome InfoFill::Run(const InfoFillInput& input, InfoTexts& page) {
    if (input.selection.iDevice == -1 || !input.libraryLoaded) return {};
    try {
        return RunSteps(input, page);
    } catch (const std::exception& e) {
        messages_.FillFailure(e.what());
        InfoFillOutcome stopped;
        stopped.ran = true;
        return stopped;
    }
}

InfoFillOutcome InfoFill::RunSteps(const InfoFillInput& input, InfoTexts& page) {
    InfoFillOutcome outcome;
    outcome.ran = true;
    const BoardFacts board = ReadBoard(input.selection.iDevice);
    if (input.selection.iBoard != -1) FillBoardTexts(input, board, page);
    if (input.selection.iPort != -1) outcome.portNumber = FillPortTexts(input, board, page);
    page.firmwareVersion = board.firmware;
    outcome.cacheTexts = board.caches;
    return outcome;
}

InfoFill::BoardFacts InfoFill::ReadBoard(std::int32_t device) {
    BoardFacts facts;
    BoardInfoBuffer info{};
    SummaryBuffer summary{};
    if (exports_.GetBoardInfo(device, info.data(), summary.data())) {
        facts.boardRevision = std::to_wstring(U32Field(info, cv::kBiBoardRevision));
        facts.serial = TextField(summary, cv::kBsSerial, cv::kSerialNumberSize);
        facts.chipRevision = TextField(summary, cv::kBsChipRevision, cv::kBsChipRevisionSize);
        facts.boardType = TextField(summary, cv::kBsBoardName, cv::kBsBoardNameSize);
        facts.memory = OnBoardMemoryText(U32Field(summary, cv::kBsDdrSizeCode),
                                         U32Field(summary, cv::kBsQdrSizeMb));
        facts.caches.instruction = CacheStatusText(U32Field(summary, cv::kBsIcacheStatus));
        facts.caches.data = CacheStatusText(U32Field(summary, cv::kBsDcacheStatus));
    }
    SmallBuffer version{};
    if (!exports_.GetBoardFirmwareVersion(device, version.data())) return facts;
    facts.firmware = VersionText(version);
    version.fill(0);
    if (exports_.GetBoardBiosVersion(device, version.data())) facts.bios = VersionText(version);
    return facts;
}

std::wstring InfoFill::BoardBusLocation(const InfoFillInput& input, const std::wstring& serial) {
    const std::wstring boardLabel = kBoardLabelPrefix + serial;
    std::wstring localFriendlyName;
    const auto count = static_cast<std::size_t>(std::clamp(input.found.count, 0, kMaxAdapters));
    for (std::size_t i = 0; i < count; ++i) {
        const FoundEntry& entry = input.found.entries[i];
        if (WidenBytes(entry.boardLabel) == boardLabel) localFriendlyName = WidenBytes(entry.portLabel);
    }
    if (localFriendlyName.empty()) return queries_.InstanceLocation(input.selection.iBoard);
    const auto instance = FindRegistryInstance(queries_, localFriendlyName);
    return instance ? queries_.InstanceLocation(*instance) : std::wstring();
}

void InfoFill::FillBoardTexts(const InfoFillInput& input, const BoardFacts& board, InfoTexts& page) {
    page.serialNumber = board.serial;
    page.boardType = board.boardType;
    page.chipRevision = board.chipRevision;
    page.boardRevision = board.boardRevision;
    page.busLocation = BoardBusLocation(input, board.serial);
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

std::int32_t InfoFill::FillPortTexts(const InfoFillInput& input, const BoardFacts& board, InfoTexts& page) {
    const std::wstring& node = input.selectedText;
    const auto tableIndex = AdapterTableIndex(input, node);
    const std::int32_t portNumber = tableIndex ? input.adapters[*tableIndex].portNumber : 0;
    const auto instance = FindRegistryInstance(queries_, node);

    std::wstring ip = OrNotAvailable(instance ? queries_.InstanceIpAddress(*instance) : L"");
    const std::wstring link = LinkText(input.selection.iDevice);
    if (link != kLinkUpText) ip = kNotAvailable;
    const std::wstring driver =
        OrNotAvailable(instance ? queries_.InstanceDriverVersionAndDate(*instance) : L"");

    page.busLocation = instance ? queries_.InstanceLocation(*instance) : L"";
    page.ipAddress = ip;
    page.networkAddress = OrNotAvailable(instance ? queries_.InstanceNetworkAddress(*instance) : kNullText);
    page.linkStatus = link;
    page.portNumber = std::to_wstring(portNumber);
    page.driverVersion = driver;
    page.hardwareMac = OrNotAvailable(HardwareMac(static_cast<std::int32_t>(tableIndex.value_or(0))));
    page.versionWarning = driver == kNotAvailable ? L"" : WarningLine(instance, board.firmware);

    queries_.RefreshDeviceNameList();
    page.memoryRanges = OrNotAvailable(queries_.MemoryRanges(node));
    page.interrupt = OrNotAvailable(queries_.Interrupt(node));
    page.showInterrupt = true;
    page.showMemory = true;
    return portNumber;
}

std::wstring InfoFill::LinkText(std::int32_t device) {
    try {
        const auto status = exports_.GetLinkStatus(device);
        return (status && *status == 0) ? kLinkUpText : kLinkDownText;
    } catch (const std::exception& e) {
        messages_.BindingFailure(e.what());
        return kLinkDownText;
    }
}

std::wstring InfoFill::HardwareMac(std::int32_t tableIndex) {
    try {
        std::array<char, kSmallBuffer> text{};
        const auto result = exports_.GetMacAddr(tableIndex, text.data());
        if (!result || *result != 0) return kBadMacText;
        return HardwareMacText(text);
    } catch (const std::exception& e) {
        messages_.BindingFailure(e.what());
        return kNotAvailable;
    }
}

// Upgrade the driver when its registry entry is incomplete; otherwise
// compare the firmware with the driver version cut to three fields.
std::wstring InfoFill::WarningLine(std::optional<int> instance, const std::wstring& firmware) {
    if (!instance || !queries_.InstanceDriverReadable(*instance)) return VersionWarningLine(1);
    const std::wstring driver = TruncateDriverVersion(queries_.InstanceDriverVersion(*instance));
    return VersionWarningLine(CompareFirmwareWithDriver(firmware, driver));
}

}  // namespace desk
