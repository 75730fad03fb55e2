/*
 * Gives the exit status and console text a parent process sees from a child on this platform: the
 * status is cut to its low 8 bits outside Windows, and Windows text gets a "\r" before each "\n".
 */
#include "platform_output.h"

namespace cv::e2e {

std::uint32_t exit_status(int main_result) {
#ifdef _WIN32
    return static_cast<std::uint32_t>(main_result);
#else
    return static_cast<std::uint32_t>(main_result) & 0xFFu;
#endif
}

std::string console_text(std::string_view text) {
#ifdef _WIN32
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return std::string(text);
#endif
}

}  // namespace cv::e2e
