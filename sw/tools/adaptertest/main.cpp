/*
 * Sets up the transport chosen by the environment, then returns adaptertest's exit status.
 */
#include "run_adaptertest.h"
#include "transport_choice.h"

int main(int argc, char** argv) {
    cv::install_transport_from_environment();
    return cv::run_adaptertest(argc, argv);
}
