// The whole of adapterctl but the process entry: parses the command line,
// runs the command and writes its output; the exit status. The fuzz target
// calls it in-process, on a simulated rig.
#pragma once

namespace cv {
struct Session;
}  // namespace cv

namespace cv::ctl {

int adapterctl_main(Session& session, int argc, char** argv);

}  // namespace cv::ctl
