// The Diagnostics page's rules: the hardware tests it offers and their
// result flags, its fill for the selected board or port, and the mark each
// test's outcome earns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "board_model.h"
#include "library_calls.h"
#include "record_fields.h"

namespace desk {

struct DiagTest {
    int test_id;
    std::uint32_t flag;
    bool needs_loopback;  // not offered on the blade boards (types 13, 14)
};

inline constexpr std::size_t kDiagTestCount = 6;

// In the order the page lays them out and runs them.
inline constexpr std::array<DiagTest, kDiagTestCount> kDiagTests = {{
    {8, 0x100, false},   // Control Registers
    {11, 0x800, false},  // Interrupt
    {10, 0x400, false},  // Memory
    {12, 0x1000, true},  // Internal Loopback
    {13, 0x2000, true},  // External Loopback
    {14, 0x4000, true},  // LED
}};

struct DiagState {
    std::wstring instruction_cache = kNotAvailable;
    std::wstring data_cache = kNotAvailable;
    std::wstring local_queue = kNotAvailable;
    std::array<bool, kDiagTestCount> checked{};
    std::array<bool, kDiagTestCount> enabled{};
    bool run_enabled = false;
};

// What the controls show when no adapter answers: three "N/A", every test
// ticked and greyed, Run greyed.
DiagState cleared_diag_view();

struct DiagFillInput {
    Selection selection;  // the page's board, port and device
    bool library_loaded = false;
};

// The Diagnostics fill, run after the Information fill handed the cache
// texts over. A board node greys everything; a port node offers the tests
// its board type supports. A port node whose board cannot be read leaves
// the state as it was. A failure raised on the way is reported and ends
// the fill.
void run_diag_fill(const DiagFillInput& input, const LibraryExports& exports, const FailureMessages& messages,
                   DiagState& state);

enum class DiagMark { kTick, kCross };

// Tick when the test's outcome bit is set; cross when it is clear, when the
// call could not be made, or when the library answered -1 (no adapter).
DiagMark mark_for(ExportResult result, std::uint32_t flag);

}  // namespace desk
