// journalapply: writes a sector 62 journal chosen by the operator to the
// adapter the operator names (see journal_apply.h).
#include "journal_apply.h"
#include "session.h"
#include "transport_choice.h"

int main(int argc, char** argv) {
    cv::install_transport_from_environment();
    cv::Session session(cv::installed_transport());
    return cv::journalapply_main(session, argc, argv);
}
