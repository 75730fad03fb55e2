// The Diagnostics page's state and its rules: which tests are offered for a
// selection, and the mark each test run earns.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "page_exports.h"
#include "selection.h"

namespace desk {

struct DiagTest {
    int testId;
    std::uint32_t flag;
    bool needsLoopback;  // not offered on the blade boards (types 13, 14)
};

inline constexpr std::size_t kDiagTestCount = 6;

// In the order the page lays them out and runs them.
inline constexpr std::array<DiagTest, kDiagTestCount> kDiagTests = {{
    {8, 0x100, false},    // Control Registers
    {11, 0x800, false},   // Interrupt
    {10, 0x400, false},   // Memory
    {12, 0x1000, true},   // Internal Loopback
    {13, 0x2000, true},   // External Loopback
    {14, 0x4000, true},   // LED
}};

struct DiagState {
    std::wstring instructionCache = L"N/A";
    std::wstring dataCache = L"N/A";
    std::wstring localQueue = L"N/A";
    std::array<bool, kDiagTestCount> checked{};
    std::array<bool, kDiagTestCount> enabled{};
    bool runEnabled = false;
};

// What the controls show when no adapter answers: three "N/A", every test
// ticked and greyed, Run greyed.
DiagState ClearedDiagView();

struct DiagFillInput {
    Selection selection;  // the page's iBoard, iPort, iDevice
    bool libraryLoaded = false;
};

// The Diagnostics fill, run after the Information fill handed the cache
// texts over. A board node greys everything; a port node offers the tests
// its board type supports. A port node whose board cannot be read leaves
// the state as it was. A failure raised on the way is reported and ends
// the fill.
void RunDiagFill(const DiagFillInput& input, PageExports& exports, FailureMessages& messages,
                 DiagState& state);

enum class DiagMark { kTick, kCross };

// Tick when the test's outcome bit is set; cross when it is clear, when the
// call could not be made, or when the library answered -1 (no adapter).
DiagMark MarkFor(ExportResult result, std::uint32_t flag);

}  // namespace desk
