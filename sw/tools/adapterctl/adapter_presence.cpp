#include "adapter_presence.h"

#include <cstdint>

#include "transport.h"

namespace cv::ctl {
namespace {

// The system's answers to opening a device that is not there.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;

}  // namespace

bool driver_unreachable(const Session& session, const std::vector<BoardEntry>& boards) {
    if (!boards.empty()) return false;
    const std::uint32_t error = last_system_error(session);
    return error != kErrorFileNotFound && error != kErrorPathNotFound;
}

}  // namespace cv::ctl
