// The metrics file as the exporters' textfile collectors need it: never
// seen half written. The text goes to a temporary name in the same folder
// (one the collectors skip: it does not end in ".prom"), is synced, and is
// renamed over the old file; the folder is synced after. When any step
// fails the temporary file is removed and the old file stays as it was
// (replace_file_in_one_step, durable_file.h).
#pragma once

#include <string>

namespace cv::ctl {

// Replaces `path` with `text` (mode 0644: the exporter may run as another
// user). True when done; else false with `error` saying which step failed.
bool replace_metrics_file(const std::string& path, const std::string& text, std::string& error);

}  // namespace cv::ctl
