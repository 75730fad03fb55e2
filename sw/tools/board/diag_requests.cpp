#include "diag_requests.h"

#include <span>

#include "adapter_selection.h"
#include "board_records.h"
#include "board_report.h"
#include "request_channel.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

// Byte i of the window is the low byte of the value at index i. The record
// shows what the requests brought back: a failed one leaves its byte 0.
void read_window(Session& session, std::uint8_t* record) {
    for (std::uint32_t index = 0; index < kDiagWindowBytes; ++index) {
        std::uint32_t value = 0;
        static_cast<void>(write_register(session, kRegWindowIndex, index));
        static_cast<void>(read_register(session, kRegWindowData, value));
        record[index] = std::uint8_t(value);
    }
}

// Data-cache status code. The cache-check field comes from the board
// record that the board report reads; when the report fails, there is no
// trustworthy field and the check counts as not passed.
std::uint32_t data_cache_status(Session& session) {
    BoardInfoRecord board_info{};
    BoardSummaryRecord summary{};
    const bool report_ok = print_board_report(session, board_info, summary) == 0;
    // A failed read leaves 0: a cache that counts as enabled.
    std::uint32_t control = 0;
    static_cast<void>(read_register(session, kRegDcacheControl, control));
    const std::uint32_t cache_check = report_ok ? record_u32(board_info, kBiCacheCheck) : 0;
    return cache_status_code(cache_check, control);
}

}  // namespace

std::int32_t run_diag_tests(Session& session, int adapter_index, std::uint32_t test_flags) {
    if (bind_exact_adapter(session, adapter_index) != 0) return result::kFailed;
    std::uint32_t passed = 0;
    for (TestId id : kDiagTestOrder) {
        if ((test_flags & test_flag(id)) == 0) continue;
        if (run_test(session, id) == 0) passed |= test_flag(id);
    }
    return std::int32_t(passed);
}

std::int32_t get_link_status(Session& session, int adapter_index) {
    if (bind_adapter(session, adapter_index) != 0) return result::kFailed;
    return run_test(session, kTestLink) == 0 ? result::kOk : result::kFailed;
}

std::int32_t get_diagnostics_info(Session& session, int adapter_index, std::uint8_t* record) {
    if (record == nullptr) return result::kFailed;
    if (bind_adapter(session, adapter_index) != 0) return result::kFailed;
    read_window(session, record);
    std::span<std::uint8_t> code(record + kDiagDcacheStatus, 4);
    store_u32(code, 0, data_cache_status(session));
    return 0;
}

}  // namespace cv
