/*
 * Holds the tool's logic apart from its windows: turning library records into texts, the start-up
 * scans, the board model and tree item data, the information and diagnostics page fills, the
 * version and network-address rules, flash-update progress, the restart request and the placement
 * of the restart prompt. AdapterScan builds the adapter table and found list. FillBoardModel turns
 * the found list into boards, and the tree nodes built from them carry item data that
 * SelectionFromNode decodes. RunInfoFill and RunDiagFill then query the selected device through
 * LibraryExports. Exceptions thrown by export calls are caught at the scan or fill level and
 * reported through FailureMessages.
 */
#include "desk_logic.h"

#include <algorithm>
#include <cwctype>
#include <exception>
#include <utility>

#include "board_records.h"
#include "flash_progress.h"
#include "result_codes.h"
#include "system_device_queries.h"

namespace desk {

// ---- Texts and record fields ------------------------------------------------

namespace {
constexpr wchar_t kByteMax = 0xFF;
constexpr const wchar_t* kWhiteSpace = L" \t\r\n\v\f";
}  // namespace

std::wstring WidenBytes(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    // Each byte becomes the character with the same code, not a UTF-8 decode. The cast through
    // unsigned char keeps bytes above 0x7F from sign-extending into negative wide characters.
    for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::string NarrowBytes(const std::wstring& text) {
    std::string narrow;
    narrow.reserve(text.size());
    // Characters above 0xFF cannot be held in one byte and become '?', so WidenBytes followed by
    // NarrowBytes gives back the bytes, but the reverse is not lossless.
    for (wchar_t c : text) narrow.push_back(c <= kByteMax ? static_cast<char>(c) : '?');
    return narrow;
}

std::wstring TextField(std::span<const std::uint8_t> record, std::size_t offset, std::size_t width) {
    std::wstring text;
    // Reads at most width bytes from offset and stops at the first zero byte or at the end of the
    // record. An offset past the end gives an empty text. Example: bytes "AB\0C" at offset 0,
    // width 8, give L"AB".
    for (std::size_t i = offset; i < record.size() && i - offset < width; ++i) {
        if (record[i] == 0) break;
        text.push_back(static_cast<wchar_t>(record[i]));
    }
    return text;
}

std::uint32_t U32Field(std::span<const std::uint8_t> record, std::size_t offset) {
    // Written so that offset plus 4 is never computed, and it cannot wrap. A field that does not
    // fit entirely reads as 0.
    if (offset > record.size() || record.size() - offset < 4) return 0;
    std::uint32_t value = 0;
    // Little-endian: the byte at offset+3 ends up highest. Example: bytes 01 02 03 04 give
    // 0x04030201.
    for (int i = 3; i >= 0; --i) value = (value << 8) | record[offset + static_cast<std::size_t>(i)];
    return value;
}

std::wstring Trim(const std::wstring& text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    // An empty text, or one of whitespace only, trims to empty.
    if (first == std::wstring::npos) return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

bool SameTrimmed(const std::wstring& a, const std::wstring& b) { return Trim(a) == Trim(b); }

std::wstring OrNotAvailable(const std::wstring& text) {
    return (text.empty() || text == kNullText) ? std::wstring(kNotAvailable) : text;
}

// ---- Labels of the records the scans read ------------------------------------

namespace {
constexpr std::size_t kPortLabelOffset = 8;
constexpr std::size_t kPortLabelMax = 255;
constexpr std::size_t kSerialOffset = 0;
constexpr std::size_t kSerialMax = 32;
}  // namespace

std::string PortLabelFromAdapterInfo(const std::uint8_t* buffer, std::size_t size) {
    // The port label starts at byte 8 and runs for at most 255 bytes.
    return NarrowBytes(TextField({buffer, size}, kPortLabelOffset, kPortLabelMax));
}

std::string SerialFromBoardSummary(const std::uint8_t* buffer, std::size_t size) {
    return NarrowBytes(TextField({buffer, size}, kSerialOffset, kSerialMax));
}

std::string BoardLabel(const std::string& serial) { return kBoardPrefix + serial; }

// ---- Start-up scans ------------------------------------------------------------

namespace {

using AdapterInfoBuffer = std::array<std::uint8_t, kAdapterInfoBufferSize>;

// rfind starting at position 0 can only match at the start, so this tests for a prefix without
// searching the rest of the text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string ReadPortLabel(const LibraryExports& exports, std::int32_t index, AdapterInfoBuffer& buffer) {
    // The buffer is reused across indices by PresenceCheck. Zeroing it keeps a previous index's
    // label from showing through when a call writes nothing or less. The call's result is not
    // looked at here.
    buffer.fill(0);
    exports.GetAdapterInfo(exports.context, index, buffer.data());
    return PortLabelFromAdapterInfo(buffer.data(), buffer.size());
}

// Serial number from the board summary record; empty when GetBoardInfo is
// missing.
std::string ReadSerial(const LibraryExports& exports, std::int32_t index) {
    // Both records must be supplied to GetBoardInfo, but only the summary record is read for the
    // serial.
    std::array<std::uint8_t, kBoardInfoBufferSize> caInfo{};
    std::array<std::uint8_t, kBoardSummaryBufferSize> caCorvelInfo{};
    if (!exports.GetBoardInfo(exports.context, index, caInfo.data(), caCorvelInfo.data())) return {};
    return SerialFromBoardSummary(caCorvelInfo.data(), caCorvelInfo.size());
}

// Scans one index; returns true when it was found. Labels are written only
// once the whole index has been processed, so a failure leaves the index
// as not found.
bool ScanIndex(const LibraryExports& exports, std::int32_t i, ScanLabels& labels, AdapterTable& table) {
    // Outcomes: a failed GetAdapterInfo or an empty label leaves the table entry untouched; a
    // result of -1 resets it to unknown. A negative or failed port number still counts the index
    // as found, with an unknown table entry.
    AdapterInfoBuffer buffer{};
    const ExportResult r = exports.GetAdapterInfo(exports.context, i, buffer.data());
    if (!r) return false;
    if (*r == -1) {
        table[i] = AdapterEntry{};
        return false;
    }
    const std::string portLabel = PortLabelFromAdapterInfo(buffer.data(), buffer.size());
    if (portLabel.empty()) return false;
    // BoardLabel always adds the "Board#" prefix, so a found index gets a prefixed label even when
    // its serial reads as empty.
    const std::string boardLabel = BoardLabel(ReadSerial(exports, i));
    const ExportResult port = exports.GetPortNumber(exports.context, i);
    // The table entry is written only after GetPortNumber returns, so a throw from either library
    // call before it leaves the entry as it was.
    table[i] = (port && *port >= 0) ? AdapterEntry{*port, portLabel} : AdapterEntry{};
    labels.portLabels[i] = portLabel;
    labels.boardLabels[i] = boardLabel;
    return true;
}

}  // namespace

FoundList CompactFound(const ScanLabels& labels, int foundCount) {
    FoundList found;
    // The count is the caller's found count, not the number of entries copied here.
    found.count = foundCount;
    int j = 0;
    for (int k = 0; k < kMaxAdapters; ++k) {
        // Unfound indices keep their decimal label and an empty port label, so they fail both
        // tests and are skipped. Example: found at indices 0 and 2 gives entries with scan index 0
        // and 2 in positions 0 and 1.
        if (StartsWith(labels.boardLabels[k], kBoardPrefix) || !labels.portLabels[k].empty()) {
            found.entries[j++] = FoundEntry{labels.boardLabels[k], labels.portLabels[k], k};
        }
    }
    return found;
}

bool PresenceCheck(const LibraryExports& exports, const FailureMessages& messages) {
    AdapterInfoBuffer buffer{};
    for (std::int32_t i = 0; i < kMaxAdapters; ++i) {
        try {
            // Only the label decides presence. The serial is read and discarded, so a throw from
            // GetBoardInfo is reported and the loop goes on to the next index.
            if (ReadPortLabel(exports, i, buffer).empty()) continue;
            ReadSerial(exports, i);
            return true;
        } catch (const std::exception& failure) {
            messages.BindingFailure(messages.context, failure.what());
        }
    }
    return false;
}

ScanResult AdapterScan(const LibraryExports& exports, const FailureMessages& messages) {
    ScanResult result;
    ScanLabels labels;
    int found = 0;
    for (std::int32_t i = 0; i < kMaxAdapters; ++i) {
        // The decimal index as board label marks the index as not found for CompactFound. It is
        // set again in the handler below.
        labels.boardLabels[i] = std::to_string(i);
        labels.portLabels[i].clear();
        try {
            if (ScanIndex(exports, i, labels, result.table)) ++found;
        } catch (const std::exception& failure) {
            labels.boardLabels[i] = std::to_string(i);
            labels.portLabels[i].clear();
            messages.BindingFailure(messages.context, failure.what());
        }
    }
    // With nothing found, the found list keeps its default count of 0.
    if (found == 0) return result;
    result.found = CompactFound(labels, found);
    return result;
}

// ---- Board model behind the tree ---------------------------------------------------

namespace {

constexpr int kQuadPorts = 4;
constexpr int kDualPorts = 2;
constexpr int kSinglePort = 1;

// Board label of entry x; empty for an entry past the list.
const std::string& LabelAt(const FoundList& found, int x) {
    static const std::string kEmpty;
    return x < kMaxAdapters ? found.entries[x].boardLabel : kEmpty;
}

int PortCountAt(const FoundList& found, int x) {
    const std::string& label = LabelAt(found, x);
    // Example: labels A,A,A,A from x give 4 ports, A,A,B give 2, and A,B give 1.
    if (label != LabelAt(found, x + 1)) return kSinglePort;
    return label == LabelAt(found, x + 3) ? kQuadPorts : kDualPorts;
}

}  // namespace

void BoardModel::Empty() { slots_ = {}; }

bool BoardModel::AddBoard(const std::string& label, const std::vector<PortSpec>& ports) {
    auto slot = std::find_if(slots_.begin(), slots_.end(), [](const BoardSlot& s) { return !s.used; });
    if (slot == slots_.end()) return false;
    *slot = BoardSlot{};
    slot->used = true;
    slot->label = label;
    const std::size_t count = std::min(ports.size(), slot->ports.size());
    for (std::size_t q = 0; q < count; ++q) {
        slot->ports[q] = PortSlot{true, ports[q].label, ports[q].adapterIndex};
    }
    return true;
}

std::vector<BoardGroup> GroupBoards(const FoundList& found) {
    std::vector<BoardGroup> boards;
    // x advances by the port count just found, so every entry is in exactly one group.
    for (int x = 0; x < found.count && x < kMaxAdapters;) {
        const int ports = PortCountAt(found, x);
        boards.push_back(BoardGroup{found.entries[x].boardLabel, ports, x});
        x += ports;
    }
    return boards;
}

void FillBoardModel(const FoundList& found, BoardModel& model) {
    model.Empty();
    for (const BoardGroup& board : GroupBoards(found)) {
        std::vector<PortSpec> ports;
        for (int q = 0; q < board.portCount; ++q) {
            const FoundEntry& entry = found.entries[board.firstEntry + q];
            ports.push_back(PortSpec{entry.portLabel, entry.scanIndex});
        }
        // A fifth board or later one is dropped: AddBoard returns false and the result is ignored.
        model.AddBoard(board.label, ports);
    }
}

// ---- Tree item data and the selection ----------------------------------------------

namespace {
constexpr std::uint32_t kLowMask = 0xFFFF;
constexpr int kHighShift = 16;
constexpr const char* kBoardMarker = "Board";
}  // namespace

std::uint32_t EncodeItemData(int position, std::int32_t adapterIndex) {
    // Only the low 16 bits of each value survive. Example: position 1 with adapter index 5 gives
    // 0x00050001.
    return (static_cast<std::uint32_t>(position) & kLowMask) |
           ((static_cast<std::uint32_t>(adapterIndex) & kLowMask) << kHighShift);
}

int ItemPosition(std::uint32_t itemData) { return static_cast<int>(itemData & kLowMask); }

// Example: 0xFFFF0002 gives position 2 and index -1. The signed cast before the shift restores the
// -1.
std::int32_t ItemAdapterIndex(std::uint32_t itemData) { return static_cast<std::int32_t>(itemData) >> kHighShift; }

std::uint32_t BoardItemData(const BoardModel& model, int slot) {
    const PortSlot& first = model.Slots()[slot].ports[0];
    // A board node carries its first port's adapter index, or -1 when that port is unused.
    return EncodeItemData(slot, first.used ? first.adapterIndex : kNoAdapter);
}

std::uint32_t PortItemData(const BoardModel& model, int slot, int port) {
    return EncodeItemData(port, model.Slots()[slot].ports[port].adapterIndex);
}

Selection SelectionFromNode(const std::string& nodeText, std::uint32_t itemData,
                            std::optional<std::uint32_t> parentItemData) {
    Selection s;
    s.iDevice = ItemAdapterIndex(itemData);
    if (nodeText.find(kBoardMarker) != std::string::npos) {
        s.iBoard = ItemPosition(itemData);
        s.iPort = -1;
    } else {
        // The board slot comes from the parent's low half, while the device and port position come
        // from the node itself.
        s.iBoard = ItemPosition(parentItemData.value_or(itemData));
        s.iPort = ItemPosition(itemData);
    }
    return s;
}

// ---- Information page texts ----------------------------------------------------------

namespace {

constexpr std::size_t kVersionBytes = 4;
constexpr std::uint32_t kDdrShiftMask = 31;
constexpr std::uint64_t kDdrBaseMb = 2;
constexpr std::size_t kMacDigits = 12;
constexpr std::size_t kMacGroup = 2;

constexpr std::array<const wchar_t*, 4> kCacheStatusTexts = {
    L"Enabled - OK",
    L"Not enabled - OK",
    L"Not enabled - Not OK",
    L"Enabled - Not OK",
};
constexpr const wchar_t* kUnknownCacheText = L"( Unknown )";

}  // namespace

std::wstring VersionText(std::span<const std::uint8_t> version) {
    std::array<std::uint8_t, kVersionBytes> b{};
    for (std::size_t i = 0; i < kVersionBytes && i < version.size(); ++i) b[i] = version[i];
    // The first two bytes are shown as numbers on their own, and bytes 2 and 3 as a little-endian
    // 16-bit number. Example: 1, 2, 0x34, 0x12 give "1.2.4660". Missing bytes read as 0.
    const unsigned build = static_cast<unsigned>(b[2]) | (static_cast<unsigned>(b[3]) << 8);
    return std::to_wstring(b[0]) + L"." + std::to_wstring(b[1]) + L"." + std::to_wstring(build);
}

std::wstring OnBoardMemoryText(std::uint32_t ddrCode, std::uint32_t qdrMb) {
    // The mask keeps the shift below 32, within the 64-bit range. Example: code 3 gives 2 << 3 =
    // 16 MB.
    const std::uint64_t ddrMb = kDdrBaseMb << (ddrCode & kDdrShiftMask);
    return std::to_wstring(ddrMb) + L" MB DDR," + std::to_wstring(qdrMb) + L" MB QDR";
}

std::wstring CacheStatusText(std::uint32_t code) {
    // Codes 0 to 3 have texts. Any other code gives "( Unknown )". The local queue status on the
    // diagnostics page uses the same texts.
    return code < kCacheStatusTexts.size() ? kCacheStatusTexts[code] : kUnknownCacheText;
}

std::wstring HardwareMacText(std::span<const char> macText) {
    std::wstring text;
    // Takes at most 12 characters, stops at a zero byte, and puts a colon before each pair after
    // the first. Example: "001122334455" gives "00:11:22:33:44:55".
    for (std::size_t i = 0; i < macText.size() && i < kMacDigits && macText[i] != '\0'; ++i) {
        if (i > 0 && i % kMacGroup == 0) text.push_back(L':');
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(macText[i])));
    }
    return text;
}

// ---- Version rule: driver against firmware ---------------------------------------------

namespace {

constexpr int kDotsKept = 3;
constexpr std::size_t kVersionFields = 3;
constexpr std::uint64_t kFieldLimit = 0xFFFFFFFFull;

using VersionFields = std::array<std::uint64_t, kVersionFields>;

// Three non-empty runs of decimal digits joined by "."; nothing else.
std::optional<VersionFields> ParseThreeNumbers(const std::wstring& text) {
    VersionFields fields{};
    std::size_t field = 0;
    bool digitSeen = false;
    for (wchar_t c : text) {
        if (c == L'.') {
            if (!digitSeen || ++field >= kVersionFields) return std::nullopt;
            digitSeen = false;
        } else if (c >= L'0' && c <= L'9') {
            fields[field] = fields[field] * 10 + static_cast<std::uint64_t>(c - L'0');
            // Checked after every digit, so a field stays under 0xFFFFFFFF * 10 + 9 and the 64-bit
            // value cannot overflow.
            if (fields[field] > kFieldLimit) return std::nullopt;
            digitSeen = true;
        } else {
            return std::nullopt;
        }
    }
    // Rejects a text ending in a dot and one with fewer than three fields, such as "1.2". Example:
    // "1.2.3" gives {1, 2, 3}.
    if (!digitSeen || field != kVersionFields - 1) return std::nullopt;
    return fields;
}

int Sign(int value) { return (value > 0) - (value < 0); }

// Ordinal comparison of the character codes, as a wide-string compare does.
int CompareOrdinal(const std::wstring& a, const std::wstring& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<std::uint32_t>(a[i]);
        const auto cb = static_cast<std::uint32_t>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one sorts first.
    return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

}  // namespace

std::wstring TruncateDriverVersion(const std::wstring& driverVersion) {
    int dots = 0;
    for (std::size_t i = 0; i < driverVersion.size(); ++i) {
        if (driverVersion[i] == L'.' && ++dots == kDotsKept) return driverVersion.substr(0, i);
    }
    return driverVersion;
}

int CompareFirmwareWithDriver(const std::wstring& firmware, const std::wstring& driver) {
    const auto fw = ParseThreeNumbers(firmware);
    const auto drv = ParseThreeNumbers(driver);
    // When either text is not three numbers, character codes decide, so "1.10.0" sorts before
    // "1.9.0". When both parse, the numbers decide and "1.10.0" is the greater.
    if (!fw || !drv) return CompareOrdinal(firmware, driver);
    for (std::size_t i = 0; i < kVersionFields; ++i) {
        if ((*fw)[i] != (*drv)[i]) return (*fw)[i] < (*drv)[i] ? -1 : 1;
    }
    return 0;
}

std::wstring VersionWarningLine(int comparison) {
    // Negative means the firmware is older, so the firmware is the one to upgrade. Zero gives no
    // warning line.
    if (comparison < 0) return kUpgradeFirmwareText;
    if (comparison > 0) return kUpgradeDriverText;
    return {};
}

// ---- Network-address rule --------------------------------------------------------------

namespace {

constexpr std::size_t kAddressDigits = 12;
constexpr std::size_t kDigitsPerByte = 2;
constexpr std::array<const wchar_t*, 3> kRefusedAddresses = {L"ffffffffffff", L"FFFFFFFFFFFF", L"000000000000"};

bool IsHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

}  // namespace

std::wstring FormatNetworkAddress(const std::wstring& value) {
    // Exactly 12 hex digits are needed. The refused values are matched exactly as listed. Example:
    // "0011AABBCCDD" gives "00:11:AA:BB:CC:DD", with the case kept.
    if (value.size() != kAddressDigits) return kInvalidAddressText;
    for (const wchar_t* refused : kRefusedAddresses) {
        if (value == refused) return kInvalidAddressText;
    }
    if (!std::all_of(value.begin(), value.end(), IsHexDigit)) return kInvalidAddressText;
    std::wstring text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0 && i % kDigitsPerByte == 0) text.push_back(L':');
        text.push_back(value[i]);
    }
    return text;
}

// ---- Memory ranges and interrupt ----------------------------------------------------------

namespace {

constexpr std::size_t kMemBaseOffset = 8;
constexpr std::size_t kMemEndOffset = 16;
constexpr std::size_t kMemDescriptorMin = 24;
constexpr std::size_t kIrqNumberOffset = 12;
constexpr std::size_t kIrqDescriptorMin = 16;
constexpr wchar_t kRangeSeparator = L'\n';
constexpr const wchar_t* kMoreRangesText = L" ...";

std::wstring LowerHex(std::uint32_t value) {
    constexpr const wchar_t* kDigits = L"0123456789abcdef";
    std::wstring text;
    // The do-while makes 0 come out as "0". No leading zeros are added otherwise.
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::wstring Upper(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
    return text;
}

}  // namespace

std::wstring MemoryRangeText(std::span<const std::uint8_t> descriptor) {
    // The base is at byte 8 and the end at byte 16, and a descriptor shorter than 24 bytes gives
    // no text. Example: base 0xf7d00000 and end 0xf7dfffff give "f7d00000-f7dfffff".
    if (descriptor.size() < kMemDescriptorMin) return {};
    return LowerHex(U32Field(descriptor, kMemBaseOffset)) + L"-" + LowerHex(U32Field(descriptor, kMemEndOffset));
}

std::wstring InterruptText(std::span<const std::uint8_t> descriptor) {
    // The interrupt number is at byte 12, and a descriptor shorter than 16 bytes gives no text.
    if (descriptor.size() < kIrqDescriptorMin) return {};
    return std::to_wstring(U32Field(descriptor, kIrqNumberOffset));
}

void AppendRange(std::wstring& ranges, const std::wstring& range) {
    if (!ranges.empty()) ranges.push_back(kRangeSeparator);
    ranges += range;
}

MemoryFields SplitMemoryRanges(const std::wstring& ranges) {
    const auto first = ranges.find(kRangeSeparator);
    // Example: "a-b\nc-d\ne-f" gives "A-B" and "C-D ...", where the " ..." marks ranges beyond the
    // second. Text with no separator is all first field, and the second field is empty.
    if (first == std::wstring::npos) return {Upper(ranges), {}};
    const std::wstring rest = ranges.substr(first + 1);
    const auto second = rest.find(kRangeSeparator);
    std::wstring secondText = Upper(rest.substr(0, second));
    if (second != std::wstring::npos) secondText += kMoreRangesText;
    return {Upper(ranges.substr(0, first)), secondText};
}

// ---- Information fill ------------------------------------------------------------------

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
    // An index outside the table is not looked up directly and falls through to the name search.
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
    // The board fields are filled only when GetBoardInfo succeeds. Otherwise they stay empty.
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
    // When the firmware version cannot be read, the BIOS version is not asked for either.
    if (!exports.GetBoardFirmwareVersion(exports.context, device, version.data())) return facts;
    facts.firmware = VersionText(version);
    // Zeroed between the two calls so that a BIOS result shorter than the firmware one does not
    // keep the firmware's bytes.
    version.fill(0);
    if (exports.GetBoardBiosVersion(exports.context, device, version.data())) facts.bios = VersionText(version);
    return facts;
}

// The instance location of the board's last port in the found list; the
// instance numbered like the board slot when the list names no port of it.
std::wstring BoardBusLocation(const InfoFillInput& input, SystemDeviceQueries& queries, const std::wstring& serial) {
    const std::wstring boardLabel = WidenBytes(kBoardPrefix) + serial;
    std::wstring strLocalFriendlyName;
    // Clamped so that a found count outside 0 to 16 cannot index past the entry array.
    const auto count = static_cast<std::size_t>(std::clamp(input.found.count, 0, kMaxAdapters));
    for (std::size_t i = 0; i < count; ++i) {
        const FoundEntry& entry = input.found.entries[i];
        // No break: the last matching entry wins, which gives the board's last port.
        if (WidenBytes(entry.boardLabel) == boardLabel) strLocalFriendlyName = WidenBytes(entry.portLabel);
    }
    if (strLocalFriendlyName.empty()) return queries.InstanceLocation(input.selection.iBoard);
    const auto instance = FindRegistryInstance(queries, strLocalFriendlyName);
    // A port label with no registry instance gives an empty location rather than the fallback by
    // board slot.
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
    // Port fields start as not available. For a port node, FillPortTexts runs afterwards and
    // overwrites them, including the bus location set above.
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
        // Only a status of 0 counts as link up. A failed call or a throw shows link down.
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
        // A failed call or a non-zero result shows kBadMacText. A throw is reported and shows not
        // available.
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
    // With no readable registry entry, the line asks for a driver upgrade, since
    // VersionWarningLine(1) is the positive case.
    if (!instance || !queries.InstanceDriverReadable(*instance)) return VersionWarningLine(1);
    const std::wstring driver = TruncateDriverVersion(queries.InstanceDriverVersion(*instance));
    return VersionWarningLine(CompareFirmwareWithDriver(firmware, driver));
}

std::int32_t FillPortTexts(const InfoFillInput& input, const InfoFillSources& sources, const BoardFacts& board,
                           InfoTexts& page) {
    SystemDeviceQueries& queries = sources.queries;
    const std::wstring& node = input.selectedText;
    const auto tableIndex = AdapterTableIndex(input, node);
    // A port label with no matching table entry shows port number 0.
    const std::int32_t portNumber = tableIndex ? input.adapters[*tableIndex].portNumber : 0;
    const auto instance = FindRegistryInstance(queries, node);

    std::wstring ip = OrNotAvailable(instance ? queries.InstanceIpAddress(*instance) : L"");
    const std::wstring link = LinkText(sources, input.selection.iDevice);
    // The IP address is shown only while the link is up.
    if (link != kLinkUpText) ip = kNotAvailable;
    const std::wstring driver = OrNotAvailable(instance ? queries.InstanceDriverVersionAndDate(*instance) : L"");

    page.busLocation = instance ? queries.InstanceLocation(*instance) : L"";
    page.ipAddress = ip;
    // With no instance, kNullText is passed, which OrNotAvailable maps to not available.
    page.networkAddress = OrNotAvailable(instance ? queries.InstanceNetworkAddress(*instance) : kNullText);
    page.linkStatus = link;
    page.portNumber = std::to_wstring(portNumber);
    page.driverVersion = driver;
    // The table position is passed as the MAC call's adapter index. It falls back to 0 when no
    // entry matched.
    page.hardwareMac = OrNotAvailable(HardwareMac(sources, static_cast<std::int32_t>(tableIndex.value_or(0))));
    // With no driver version to compare, no warning line is shown.
    page.versionWarning = driver == kNotAvailable ? L"" : WarningLine(queries, instance, board.firmware);

    // Refreshed before the two queries that look the node up by its text.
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
    // The board record is read for both node kinds, because the firmware version and cache texts
    // come from it either way.
    const BoardFacts board = ReadBoard(sources.exports, input.selection.iDevice);
    // A port node has a board slot from its parent too, so both fills run for it: board texts
    // first, then port texts over them.
    if (input.selection.iBoard != -1) FillBoardTexts(input, sources.queries, board, page);
    if (input.selection.iPort != -1) outcome.portNumber = FillPortTexts(input, sources, board, page);
    page.firmwareVersion = board.firmware;
    outcome.cacheTexts = board.caches;
    return outcome;
}

}  // namespace

InfoFillOutcome RunInfoFill(const InfoFillInput& input, const LibraryExports& exports,
                            SystemDeviceQueries& queries, const FailureMessages& messages, InfoTexts& page) {
    // With no device selected or no library loaded, the default outcome is returned and the page
    // is left as it was.
    if (input.selection.iDevice == -1 || !input.libraryLoaded) return {};
    try {
        return InfoFillSteps(input, {exports, queries, messages}, page);
    } catch (const std::exception& e) {
        // The page may already be partly filled when a throw lands here. The outcome still reports
        // that the fill ran, with default values otherwise.
        messages.FillFailure(messages.context, e.what());
        InfoFillOutcome stopped;
        stopped.ran = true;
        return stopped;
    }
}

// ---- Diagnostics page ---------------------------------------------------------------------

namespace {

constexpr std::size_t kDiagInfoBuffer = 32;
constexpr std::size_t kQueueStatusOffset = 16;
constexpr std::uint32_t kBladeA = 13;
constexpr std::uint32_t kBladeB = 14;
constexpr std::int32_t kNoAdapterResult = -1;

std::wstring LocalQueueText(const LibraryExports& exports, std::int32_t device) {
    std::array<std::uint8_t, kDiagInfoBuffer> info{};
    exports.GetDiagnosticsInfo(exports.context, device, info.data());
    // The queue status is the 32-bit value at byte 16 of the diagnostics record, shown with the
    // cache status texts. The call's result is not looked at.
    return CacheStatusText(U32Field(info, kQueueStatusOffset));
}

void ShowBoardNode(DiagState& state) {
    state.instructionCache = state.dataCache = state.localQueue = kNotAvailable;
    // A board node shows every test ticked but disabled, and running is off.
    state.checked.fill(true);
    state.enabled.fill(false);
    state.runEnabled = false;
}

void ShowPortNode(std::uint32_t boardType, const std::wstring& queue, DiagState& state) {
    // Board types 13 and 14 get the tests that need a loopback unticked and disabled. All other
    // tests are ticked and enabled.
    const bool blade = boardType == kBladeA || boardType == kBladeB;
    for (std::size_t i = 0; i < kDiagTestCount; ++i) {
        const bool offered = !(blade && kDiagTests[i].needsLoopback);
        state.checked[i] = offered;
        state.enabled[i] = offered;
    }
    state.localQueue = queue;
    state.runEnabled = true;
}

void DiagFillSteps(const DiagFillInput& input, const LibraryExports& exports, DiagState& state) {
    const Selection& sel = input.selection;
    std::wstring queue;
    // The queue text is read whenever a device is set, before the node kind is checked, so a
    // library throw here ends the fill for a board node too.
    if (sel.iDevice != -1) queue = LocalQueueText(exports, sel.iDevice);
    if (sel.iBoard != -1 && sel.iPort == -1) {
        ShowBoardNode(state);
        return;
    }
    // A port node with no device, or with no library loaded, leaves the state unchanged.
    if (sel.iPort == -1 || sel.iDevice == -1 || !input.libraryLoaded) return;
    std::vector<std::uint8_t> caInfo(kBoardInfoBufferSize, 0);
    std::vector<std::uint8_t> caCorvelInfo(kBoardSummaryBufferSize, 0);
    if (!exports.GetBoardInfo(exports.context, sel.iDevice, caInfo.data(), caCorvelInfo.data())) return;
    // The board type comes from the board information record, not the summary.
    ShowPortNode(U32Field(caInfo, cv::kBiBoardType), queue, state);
}

}  // namespace

DiagState ClearedDiagView() {
    DiagState view;
    // Every test starts ticked. All other fields keep their defaults.
    view.checked.fill(true);
    return view;
}

void RunDiagFill(const DiagFillInput& input, const LibraryExports& exports, const FailureMessages& messages,
                 DiagState& state) {
    try {
        DiagFillSteps(input, exports, state);
    } catch (const std::exception& e) {
        // A throw may leave the state partly updated.
        messages.BindingFailure(messages.context, e.what());
    }
}

DiagMark MarkFor(ExportResult result, std::uint32_t flag) {
    // A failed call or a result of -1 is a cross. Otherwise the flag bit decides. Example: result
    // 0x5 with flag 0x4 gives a tick.
    if (!result || *result == kNoAdapterResult) return DiagMark::kCross;
    return (static_cast<std::uint32_t>(*result) & flag) != 0 ? DiagMark::kTick : DiagMark::kCross;
}

// ---- Flash Update page -----------------------------------------------------------------------

std::wstring ImageDirectoryOf(std::wstring path) {
    // A path of zero or one characters is returned as it is.
    if (path.size() <= 1) return path;
    const std::wstring name = kProgramFileName;
    // Each search resumes where the last name was removed, so every occurrence of the program's
    // file name is erased. A trailing backslash is then ensured.
    for (auto at = path.find(name); at != std::wstring::npos; at = path.find(name, at)) {
        path.erase(at, name.size());
    }
    if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
    return path;
}

std::optional<std::int32_t> JobAdapterIndex(std::int32_t iDevice) {
    // A negative device gives no adapter index, which leaves no adapter for the job.
    if (iDevice < 0) return std::nullopt;
    return iDevice;
}

UpdateEnding UpdateEndingFor(ExportResult result) {
    if (!result) return UpdateEnding::kFailedUntouched;
    // Three failure results mean the flash may have been written. No result, or any other non-zero
    // result, means it was left untouched.
    switch (*result) {
    case 0: return UpdateEnding::kCompleted;
    case cv::result::kFailed:
    case cv::result::kDigestMismatch:
    case cv::result::kFlashWriteFailed: return UpdateEnding::kFailedFlashTouched;
    default: return UpdateEnding::kFailedUntouched;
    }
}

std::wstring ResultMeaning(std::int32_t result) { return WidenBytes(cv::result::meaning_of(result)); }

std::wstring UpdateFailedText(ExportResult result) {
    // No result means the library or its export was not loaded, so there is no result number to
    // print.
    if (!result) return L"Firmware update failed: adapterlib.dll or its UpdateFlash could not be loaded.";
    return L"Firmware update failed with result " + std::to_wstring(*result) + L": " + ResultMeaning(*result) + L".";
}

// ---- Stage display and progress arithmetic --------------------------------------------------

namespace {

constexpr std::uint32_t kStageByteMask = 0xFF;
using cv::kHighestUpdateStage;
constexpr int kBigStepStage = int(cv::UpdateStage::backup);
constexpr int kBigStep = 50;
constexpr int kStep = 10;
constexpr int kRestoreTicksPerStep = 4;
constexpr int kRestoreLastMovingTick = 36;

}  // namespace

int DisplayedUpdateStage(std::int32_t stageField) {
    // Only the low byte is the stage, capped at the highest stage. Example: 0x0103 gives stage 3.
    const int stage = static_cast<int>(static_cast<std::uint32_t>(stageField) & kStageByteMask);
    return stage > kHighestUpdateStage ? kHighestUpdateStage : stage;
}

std::wstring UpdateStageText(int stage) {
    // A stage out of range shows as the highest stage, which also keeps the label lookup inside
    // its table.
    const int shown = (stage < 0 || stage > kHighestUpdateStage) ? kHighestUpdateStage : stage;
    return L"( Updating : stage " + std::to_wstring(shown) + L" of " + std::to_wstring(kHighestUpdateStage) +
           L" stages ):- " + WidenBytes(cv::kUpdateStageLabels[static_cast<std::size_t>(shown)]);
}

void ProgressBarModel::SetRange(int minimum, int maximum) {
    min_ = minimum;
    // A maximum below the minimum collapses the range to the minimum. The current position is
    // clamped into the new range.
    max_ = std::max(minimum, maximum);
    pos_ = std::clamp(pos_, min_, max_);
}

void ProgressBarModel::SetPos(int position) { pos_ = std::clamp(position, min_, max_); }

void ProgressBarModel::Advance(int delta) {
    // Summed in 64 bits so that a large delta cannot overflow int before the clamp.
    const long long next = static_cast<long long>(pos_) + delta;
    pos_ = static_cast<int>(std::clamp<long long>(next, min_, max_));
}

void UpdateProgress::OnStage(int stage, ProgressBarModel& bar) {
    // Once the highest stage has been seen, later calls change nothing. A repeated stage also does
    // nothing.
    if (lastStage_ == kHighestUpdateStage || stage == lastStage_) return;
    lastStage_ = stage;
    if (stage == kHighestUpdateStage) {
        bar.SetPos(bar.Max());
        return;
    }
    // The bar stays below max minus 10, or at its current position when that is higher, so only
    // the final stage fills it. Example: range 0 to 100 at 80, backup stage: ceiling 90, advance
    // to 100, cut back to 90.
    const int ceiling = std::max(bar.Pos(), bar.Max() - kStep);
    bar.Advance(stage == kBigStepStage ? kBigStep : kStep);
    if (bar.Pos() > ceiling) bar.SetPos(ceiling);
}

void RestoreProgress::OnTick(ProgressBarModel& bar) {
    ++ticks_;
    // Every fourth tick up to tick 36 adds 10, so the bar moves nine times, 90 in all, and then
    // stops.
    if (ticks_ <= kRestoreLastMovingTick && ticks_ % kRestoreTicksPerStep == 0) bar.Advance(kStep);
}

// ---- Restart request ------------------------------------------------------------------------

bool RequestRestart(const RestartSteps& steps) {
    // Once the token is open, it is closed whether or not the privilege step succeeds. The result
    // is true only when RestartSystem accepts.
    if (!steps.OpenToken(steps.context)) return false;
    bool accepted = false;
    if (steps.EnableShutdownPrivilege(steps.context)) {
        accepted = steps.RestartSystem(steps.context, kRestartFlags, kRestartReason);
    }
    steps.CloseToken(steps.context);
    return accepted;
}

// ---- Placement of the restart prompt -----------------------------------------------------------

namespace {

// Start of a span of `size` centred over [ownerStart, ownerEnd), kept
// inside [areaStart, areaEnd) where it fits, else at areaStart.
int CentredStart(int ownerStart, int ownerEnd, int size, int areaStart, int areaEnd) {
    // Example: owner 100 to 300, size 100, area 0 to 1000 gives 150. With the area ending at 200
    // the start becomes 100. When the size exceeds the area, the start is the area's start.
    const int centred = ownerStart + (ownerEnd - ownerStart - size) / 2;
    return std::max(std::min(centred, areaEnd - size), areaStart);
}

}  // namespace

ScreenPoint CentredOver(const ScreenRect& owner, int width, int height, const ScreenRect& workArea) {
    return {CentredStart(owner.left, owner.right, width, workArea.left, workArea.right),
            CentredStart(owner.top, owner.bottom, height, workArea.top, workArea.bottom)};
}

}  // namespace desk
