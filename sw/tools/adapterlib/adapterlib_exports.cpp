// The exported functions: each checks its arguments, binds the adapter (or
// opens the numbered device) and hands over to the operation that does the
// work. The adapter index is the device number. Exports that only read fall
// back to the first adapter for an index that names no open device; those
// that change or interrupt a board refuse it with -1. Those that read or
// change the board's flash hold the board's claim for the whole call, and
// give 9 when another program (or thread) holds the board. Nothing here
// keeps a caller's buffer.
#include "adapterlib.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "adapter_selection.h"
#include "board_claim.h"
#include "board_records.h"
#include "board_report.h"
#include "bootrom_update.h"
#include "diag_requests.h"
#include "firmware_update.h"
#include "flash_backup.h"
#include "flash_progress.h"
#include "flow_claim.h"
#include "library_session.h"
#include "mac_programming.h"
#include "request_block.h"
#include "request_channel.h"
#include "result_codes.h"
#include "rom_image.h"
#include "session.h"

namespace {

using cv::library_session;

constexpr std::int32_t kFailure = cv::result::kFailed;

void store_word(void* out, std::uint32_t word) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// Runs `flow` on the bound adapter's board under the flow's claim.
template <typename Flow>
std::int32_t claimed_flow(Flow flow) {
    const cv::FlowClaim claim(library_session());
    if (!claim.held()) return claim.result();
    return flow();
}

// Runs a version query on the bound adapter and hands the word out.
std::int32_t board_version(std::int32_t adapter_index, void* version,
                           std::int32_t (*query)(cv::Session&, std::uint32_t&)) {
    if (!version || cv::bind_adapter(library_session(), adapter_index) != 0) return kFailure;
    const cv::BoardClaim claim(library_session());
    if (!claim.held()) return claim.result();
    std::uint32_t word = 0;
    const std::int32_t result = query(library_session(), word);
    if (result == 0) store_word(version, word);
    return result;
}

}  // namespace

extern "C" {

int32_t GetAdapterInfo(int32_t device_number, void* adapter_info) {
    if (!adapter_info) return kFailure;
    return cv::query_adapter_info(library_session(), device_number, static_cast<std::uint8_t*>(adapter_info));
}

int32_t GetBoardBiosVersion(int32_t adapter_index, void* version) {
    return board_version(adapter_index, version, cv::get_board_bios_version);
}

int32_t GetBoardFirmwareVersion(int32_t adapter_index, void* version) {
    return board_version(adapter_index, version, cv::get_board_firmware_version);
}

int32_t GetBoardInfo(int32_t adapter_index, void* board_info, void* board_summary) {
    if (!board_info || !board_summary || cv::bind_adapter(library_session(), adapter_index) != 0) return kFailure;
    const std::span<std::uint8_t, cv::kBoardInfoSize> info(static_cast<std::uint8_t*>(board_info),
                                                           cv::kBoardInfoSize);
    const std::span<std::uint8_t, cv::kBoardSummarySize> summary(
        static_cast<std::uint8_t*>(board_summary), cv::kBoardSummarySize);
    const cv::BoardClaim claim(library_session());
    if (!claim.held()) return claim.result();
    return cv::print_board_report(library_session(), info, summary);
}

int32_t GetDiagnosticsInfo(int32_t adapter_index, void* diag_info) {
    return cv::get_diagnostics_info(library_session(), adapter_index, static_cast<std::uint8_t*>(diag_info));
}

int32_t GetFirmwareFileVersion(const char* image_directory, int32_t* version) {
    // Signed and unsigned views of one 32-bit word may alias.
    return cv::get_firmware_file_version(library_session(), image_directory, reinterpret_cast<std::uint32_t*>(version));
}

int32_t GetFlashProgressInfo(void* progress) { return cv::copy_flash_progress(library_session(), progress); }

int32_t GetLinkStatus(int32_t adapter_index) {
    return cv::get_link_status(library_session(), adapter_index);
}

int32_t GetMacAddr(int32_t device_number, char* mac_text) {
    if (!mac_text) return kFailure;
    std::uint8_t mac[cv::kMacAddressSize] = {};
    if (cv::query_mac_address(library_session(), device_number, mac) != 0) return kFailure;
    std::snprintf(mac_text, ADAPTERLIB_MAC_TEXT_SIZE, "%2.2X%2.2X%2.2X%2.2X%2.2X%2.2X", mac[0], mac[1],
                  mac[2], mac[3], mac[4], mac[5]);
    cv::Session& session = library_session();
    std::fprintf(session.out, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    std::fflush(session.out);
    return 0;
}

int32_t GetPortNumber(int32_t device_number) {
    return cv::query_port_number(library_session(), device_number);
}

int32_t RestoreBackupFlash(int32_t adapter_index, const char* backup_path) {
    if (cv::bind_exact_adapter(library_session(), adapter_index) != 0) return kFailure;
    if (!backup_path) return 0;
    return claimed_flow([&] { return cv::restore_flash_from_file(library_session(), backup_path, nullptr); });
}

int32_t RunDiagTests(int32_t adapter_index, uint32_t test_flags) {
    return cv::run_diag_tests(library_session(), adapter_index, test_flags);
}

int32_t SetMacAddr(int32_t adapter_index, const char* mac_text) {
    if (!mac_text || cv::bind_exact_adapter(library_session(), adapter_index) != 0) return kFailure;
    return claimed_flow([&] { return cv::set_mac_addr(library_session(), adapter_index, mac_text); });
}

int32_t UpdateBios(int32_t adapter_index, const char* descriptor_path) {
    if (!descriptor_path || cv::bind_exact_adapter(library_session(), adapter_index) != 0) return kFailure;
    return claimed_flow([&] { return cv::run_bootrom_update(library_session(), descriptor_path); });
}

// Binds and claims the board first, so that the image check looks at the
// board the update then writes, as it is when the update starts.
int32_t UpdateFlash(int32_t adapter_index, const char* image_directory) {
    if (cv::bind_exact_adapter(library_session(), adapter_index) != 0) return kFailure;
    return claimed_flow([&] { return cv::update_firmware(library_session(), image_directory); });
}

int32_t WriteDiagnosticsLog(void) { return 0; }

}  // extern "C"
