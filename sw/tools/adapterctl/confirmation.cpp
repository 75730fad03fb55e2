#include "confirmation.h"

#include <cctype>
#include <cstdio>

namespace cv::ctl {

bool confirm(const std::string& what, bool assume_yes) {
    if (assume_yes) return true;
    std::fprintf(stderr, "%sProceed? [y/N] ", what.c_str());
    std::fflush(stderr);
    char line[64] = {};
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
        std::fputc('\n', stderr);
        return false;
    }
    const char first = char(std::tolower(static_cast<unsigned char>(line[0])));
    return first == 'y';
}

}  // namespace cv::ctl
