// What a program's output and status look like from outside its process on
// this platform, so expectations can be written once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cv::e2e {

// The status seen by the parent when main() returns `main_result`:
// the low 8 bits on Linux, all 32 bits on Windows (-1 gives 255 or
// 0xFFFFFFFF).
std::uint32_t exit_status(int main_result);

// Text as a console program writes it to a file: unchanged on Linux,
// every "\n" as "\r\n" on Windows (the C runtime's text mode).
std::string console_text(std::string_view text);

}  // namespace cv::e2e
