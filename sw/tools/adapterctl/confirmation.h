// The question before a flow changes a board: "Proceed? [y/N] " on
// standard error, the answer a line on standard input. --yes answers it.
#pragma once

#include <string>

namespace cv::ctl {

// True when `assume_yes`, or the operator answers y or yes. End of input
// counts as no.
bool confirm(const std::string& what, bool assume_yes);

}  // namespace cv::ctl
