// Shared main for the test programs. A test program is an owner like a
// program's main(): it installs the transport CV_NIC_SIM asks for; each test
// builds its own Session, over that transport or one of its own.
#include <gtest/gtest.h>

#include "transport_choice.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    cv::install_transport_from_environment();
    return RUN_ALL_TESTS();
}
