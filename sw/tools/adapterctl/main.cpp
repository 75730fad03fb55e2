// adapterctl: scriptable maintenance of Corvel adapters (see README.md,
// section "adapterctl").
#include "program.h"
#include "session.h"
#include "transport_choice.h"

// The program's Session: the transport chosen from the environment,
// standard output and error, the working directory.
int main(int argc, char** argv) {
    cv::install_transport_from_environment();
    cv::Session session(cv::installed_transport());
    return cv::ctl::adapterctl_main(session, argc, argv);
}
