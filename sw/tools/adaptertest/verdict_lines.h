// The texts of adaptertest's test report: the lines around it and the
// verdict line of every test for every result code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "test_selection.h"

namespace cv {

// Verdict texts start in this column (0-based); labels are padded to it.
inline constexpr std::size_t kResultColumn = 31;

inline constexpr std::string_view kReportNote =
    "\nNote: While running diagnostics tests, your network traffic will be interrupted.\n";
inline constexpr std::string_view kReportHeader = "Corvel Device Test             result\n";
inline constexpr std::string_view kReportRule = "--------------------------------------\n";
inline constexpr std::string_view kReportFooter = "Test Completed\n";

// The whole verdict line: label, blanks up to the result column, verdict
// text with its line feed.
std::string verdict_line(HardwareTest test, std::int32_t result);

}  // namespace cv
