/*
 * Replaces the metrics file through replace_file_in_one_step, passing the string's own bytes as
 * the byte span; on failure the reason goes into `error`.
 */
#include "metrics_file.h"

#include <cstdint>

#include "durable_file.h"

namespace cv::ctl {

bool replace_metrics_file(const std::string& path, const std::string& text, std::string& error) {
    const DurableResult replaced =
        replace_file_in_one_step(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!replaced.ok()) error = replaced.reason;
    return replaced.ok();
}

}  // namespace cv::ctl
