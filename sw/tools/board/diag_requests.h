// Hardware test requests: the test ids the driver runs, and the library
// operations built on them (a selection of tests, the link state, the
// diagnostics information record).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "registers.h"

namespace cv {

struct Session;

// Test ids, sent as the command of a test request.
enum TestId : std::uint32_t {
    kTestControlRegister = 8,
    kTestMemory = 10,
    kTestInterrupt = 11,
    kTestInternalLoopback = 12,
    kTestExternalLoopback = 13,
    kTestLed = 14,
    kTestLink = 15,
};

// Test flags and outcome mask: bit n stands for test id n.
inline constexpr std::uint32_t test_flag(TestId id) { return 1u << id; }

// Order in which run_diag_tests sends the tests the flags ask for.
inline constexpr std::array<TestId, 6> kDiagTestOrder{
    kTestControlRegister, kTestInterrupt, kTestMemory,
    kTestInternalLoopback, kTestExternalLoopback, kTestLed,
};

// Diagnostics information record: 16 window bytes, then the data-cache
// status code (little-endian 32-bit).
inline constexpr std::size_t kDiagInfoSize = 20;
inline constexpr std::size_t kDiagWindowBytes = 16;
inline constexpr std::size_t kDiagDcacheStatus = 16;

// Indexed window: write the index, then read the value.
inline constexpr std::uint32_t kRegWindowIndex = reg::kWindowIndex;
inline constexpr std::uint32_t kRegWindowData = reg::kWindowData;

// Runs the tests `test_flags` asks for on adapter `adapter_index`, one
// request each, in kDiagTestOrder. The mask of the tests that returned 0,
// or -1 when `adapter_index` names no open device (no fall-back: the tests
// interrupt the port's traffic).
[[nodiscard]] std::int32_t run_diag_tests(Session& session, int adapter_index, std::uint32_t test_flags);

// 0 when the link test returns 0; -1 otherwise or when no adapter can be bound.
[[nodiscard]] std::int32_t get_link_status(Session& session, int adapter_index);

// Fills the 20-byte diagnostics information record `record`. Runs the
// board report on the way (printed, at least two seconds). 0; -1 when
// `record` is null or no adapter can be bound.
[[nodiscard]] std::int32_t get_diagnostics_info(Session& session, int adapter_index, std::uint8_t* record);

}  // namespace cv
