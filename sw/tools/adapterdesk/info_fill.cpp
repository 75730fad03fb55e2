/*
 * Builds the Information page's texts for the tree node just selected. run_info_fill does nothing
 * when no device is selected or the library is not loaded. Otherwise it reads the board's records
 * once, then writes the board texts for a board node and the port texts for a port node, and
 * finally the firmware version. `page` persists between fills, so the board fill resets the
 * port-only texts. An exception stops the fill and is reported; texts written so far are kept.
 */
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
    std::wstring serial, board_type, chip_revision, board_revision, memory;
    std::wstring firmware, bios;
    CacheTexts caches;
};

// The calls and queries one fill makes.
struct InfoFillSources {
    const LibraryExports& exports;
    SystemDeviceQueries& queries;
    const FailureMessages& messages;
};

bool entry_named(const InfoFillInput& input, std::size_t i, const std::wstring& name) {
    // The tree text is wide and the table's label is bytes, so the label is widened before the
    // trimmed comparison.
    return same_trimmed(widen_bytes(input.adapters[i].port_label), name);
}

// Index of the adapter-table entry named `name` (both trimmed): the selected
// adapter's own entry when it carries that name, else the first one that
// does. Ports of two boards of one type share their labels; without the
// selected entry first, the second board's port would show the port number
// and hardware MAC address of the first board's.
std::optional<std::size_t> adapter_table_index(const InfoFillInput& input, const std::wstring& name) {
    const std::int32_t selected = input.selection.device;
    // The selected device is tried first only when it is a valid index into the adapter table.
    if (selected >= 0 && static_cast<std::size_t>(selected) < input.adapters.size() &&
        entry_named(input, static_cast<std::size_t>(selected), name)) {
        return static_cast<std::size_t>(selected);
    }
    for (std::size_t i = 0; i < input.adapters.size(); ++i) {
        if (entry_named(input, i, name)) return i;
    }
    return std::nullopt;
}

BoardFacts read_board(const LibraryExports& exports, std::int32_t device) {
    BoardFacts facts;
    BoardInfoBuffer board_info{};
    SummaryBuffer board_summary{};
    // When GetBoardInfo fails, every board text stays empty.
    if (exports.GetBoardInfo(exports.context, device, board_info.data(), board_summary.data())) {
        facts.board_revision = std::to_wstring(u32_field(board_info, cv::kBiBoardRevision));
        facts.serial = text_field(board_summary, cv::kBsSerial, cv::kSerialNumberSize);
        facts.chip_revision = text_field(board_summary, cv::kBsChipRevision, cv::kBsChipRevisionSize);
        facts.board_type = text_field(board_summary, cv::kBsBoardName, cv::kBsBoardNameSize);
        facts.memory = on_board_memory_text(u32_field(board_summary, cv::kBsDdrSizeCode),
                                            u32_field(board_summary, cv::kBsQdrSizeMb));
        facts.caches.instruction = cache_status_text(u32_field(board_summary, cv::kBsIcacheStatus));
        facts.caches.data = cache_status_text(u32_field(board_summary, cv::kBsDcacheStatus));
    }
    std::array<std::uint8_t, kVersionBuffer> version{};
    // A failed firmware read returns at once, so the BIOS version is not read either.
    if (!exports.GetBoardFirmwareVersion(exports.context, device, version.data())) return facts;
    facts.firmware = version_text(version);
    // The buffer is cleared so the BIOS text cannot pick up leftover firmware bytes.
    version.fill(0);
    if (exports.GetBoardBiosVersion(exports.context, device, version.data())) facts.bios = version_text(version);
    return facts;
}

// The instance location of the board's last port in the found list; the
// instance numbered like the board slot when the list names no port of it.
std::wstring board_bus_location(const InfoFillInput& input, SystemDeviceQueries& queries, const std::wstring& serial) {
    const std::wstring board_label = widen_bytes(kBoardPrefix) + serial;
    std::wstring local_port_label;
    // The found count is clamped to 0..kMaxAdapters before it indexes the entries.
    const auto count = static_cast<std::size_t>(std::clamp(input.found.count, 0, kMaxAdapters));
    for (std::size_t i = 0; i < count; ++i) {
        const FoundEntry& entry = input.found.entries[i];
        // There is no break, so the last port of the board in the list wins.
        if (widen_bytes(entry.board_label) == board_label) local_port_label = widen_bytes(entry.port_label);
    }
    if (local_port_label.empty()) return queries.instance_location(input.selection.board);
    const auto instance = find_registry_instance(queries, local_port_label);
    // When no registry instance carries the port label, the location is left empty.
    return instance ? queries.instance_location(*instance) : std::wstring();
}

void fill_board_texts(const InfoFillInput& input, SystemDeviceQueries& queries, const BoardFacts& board,
                    InfoTexts& page) {
    page.serial_number = board.serial;
    page.board_type = board.board_type;
    page.chip_revision = board.chip_revision;
    page.board_revision = board.board_revision;
    page.bus_location = board_bus_location(input, queries, board.serial);
    page.on_board_memory = board.memory;
    page.bios_version = board.bios;
    // Port-only texts are reset to "not available" on a board fill, because the page keeps its
    // texts between fills.
    for (auto* text : {&page.ip_address, &page.network_address, &page.link_status, &page.port_number,
                       &page.driver_version, &page.hardware_mac}) {
        *text = kNotAvailable;
    }
    page.version_warning.clear();
    page.show_interrupt = false;
    page.show_memory = false;
}

std::wstring link_text(const InfoFillSources& sources, std::int32_t device) {
    try {
        const ExportResult status = sources.exports.GetLinkStatus(sources.exports.context, device);
        // Only a result of exactly 0 counts as link up; a missing result counts as down.
        return (status && *status == 0) ? kLinkUpText : kLinkDownText;
    } catch (const std::exception& e) {
        // A binding failure is reported here and the fill carries on, with the link shown as down.
        sources.messages.binding_failure(sources.messages.context, e.what());
        return kLinkDownText;
    }
}

std::wstring read_hardware_mac(const InfoFillSources& sources, std::int32_t table_index) {
    try {
        std::array<char, kMacTextBuffer> text{};
        const ExportResult result = sources.exports.GetMacAddr(sources.exports.context, table_index, text.data());
        // A missing or non-zero result shows the bad-MAC text rather than "not available".
        if (!result || *result != 0) return kBadMacText;
        return hardware_mac_text(text);
    } catch (const std::exception& e) {
        sources.messages.binding_failure(sources.messages.context, e.what());
        return kNotAvailable;
    }
}

// Upgrade the driver when its registry entry is incomplete; otherwise
// compare the firmware with the driver version cut to three fields.
std::wstring warning_line(SystemDeviceQueries& queries, std::optional<int> instance, const std::wstring& firmware) {
    // With no registry instance, or an unreadable driver entry, the warning is the one for case 1.
    if (!instance || !queries.instance_driver_readable(*instance)) return version_warning_line(1);
    const std::wstring driver = truncate_driver_version(queries.instance_driver_version(*instance));
    return version_warning_line(compare_firmware_with_driver(firmware, driver));
}

std::int32_t fill_port_texts(const InfoFillInput& input, const InfoFillSources& sources, const BoardFacts& board,
                             InfoTexts& page) {
    SystemDeviceQueries& queries = sources.queries;
    const std::wstring& node = input.selected_text;
    const auto table_index = adapter_table_index(input, node);
    // Without a table entry the port number shows as 0.
    const std::int32_t port_number = table_index ? input.adapters[*table_index].port_number : 0;
    const auto instance = find_registry_instance(queries, node);

    std::wstring ip = or_not_available(instance ? queries.instance_ip_address(*instance) : L"");
    const std::wstring link = link_text(sources, input.selection.device);
    // The IP address shows only while the link is up.
    if (link != kLinkUpText) ip = kNotAvailable;
    const std::wstring driver = or_not_available(instance ? queries.instance_driver_version_and_date(*instance) : L"");

    page.bus_location = instance ? queries.instance_location(*instance) : L"";
    page.ip_address = ip;
    page.network_address = or_not_available(instance ? queries.instance_network_address(*instance) : kNullText);
    page.link_status = link;
    page.port_number = std::to_wstring(port_number);
    page.driver_version = driver;
    // Without a table entry, the MAC address is read at index 0.
    const auto mac_index = static_cast<std::int32_t>(table_index.value_or(0));
    page.hardware_mac = or_not_available(read_hardware_mac(sources, mac_index));
    // With no driver version there is nothing to compare, so the warning line is cleared.
    page.version_warning = driver == kNotAvailable ? L"" : warning_line(queries, instance, board.firmware);

    // The device name list is refreshed before the memory and interrupt lookups by node text.
    queries.refresh_device_name_list();
    page.memory_ranges = or_not_available(queries.memory_ranges(node));
    page.interrupt = or_not_available(queries.interrupt(node));
    page.show_interrupt = true;
    page.show_memory = true;
    return port_number;
}

InfoFillOutcome info_fill_steps(const InfoFillInput& input, const InfoFillSources& sources, InfoTexts& page) {
    InfoFillOutcome outcome;
    outcome.ran = true;
    // The board is read even for a port node, because the port fill needs its firmware version.
    const BoardFacts board = read_board(sources.exports, input.selection.device);
    if (input.selection.board != -1) fill_board_texts(input, sources.queries, board, page);
    if (input.selection.port != -1) outcome.port_number = fill_port_texts(input, sources, board, page);
    // The firmware version is written for every selection, including one that is neither a board
    // nor a port.
    page.firmware_version = board.firmware;
    outcome.cache_texts = board.caches;
    return outcome;
}

}  // namespace

InfoFillOutcome run_info_fill(const InfoFillInput& input, const LibraryExports& exports,
                              SystemDeviceQueries& queries, const FailureMessages& messages, InfoTexts& page) {
    // An empty outcome has `ran` false and leaves `page` untouched.
    if (input.selection.device == -1 || !input.library_loaded) return {};
    try {
        return info_fill_steps(input, {exports, queries, messages}, page);
    } catch (const std::exception& e) {
        messages.fill_failure(messages.context, e.what());
        InfoFillOutcome stopped;
        // A stopped fill counts as run but carries no cache texts or port number.
        stopped.ran = true;
        return stopped;
    }
}

}  // namespace desk
