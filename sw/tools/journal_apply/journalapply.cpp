// journalapply: writes a sector 62 journal chosen by the operator to the
// adapter the operator names (see journal_apply.h).
#include "journal_apply.h"

int main(int argc, char** argv) { return cv::journalapply_main(argc, argv); }
