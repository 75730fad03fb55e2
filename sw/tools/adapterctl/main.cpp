// adapterctl: scriptable maintenance of Corvel adapters (see README.md,
// section "adapterctl").
#include "program.h"

int main(int argc, char** argv) { return cv::ctl::adapterctl_main(argc, argv); }
