// adapterctl: scriptable maintenance of Corvel adapters (see README.md,
// section "adapterctl").
#include "program.h"
#include "transport_choice.h"

int main(int argc, char** argv) {
    cv::install_transport_from_environment();
    return cv::ctl::adapterctl_main(argc, argv);
}
