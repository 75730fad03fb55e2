// A literal copy of adaptertest's usage text for the program name
// "adaptertest": the tests compare the tool's output against it byte for
// byte, independently of the code that prints it.
#pragma once

#include <string>

namespace cv::testsupport {

inline const std::string kExpectedUsage =
    "Usage: adaptertest [command-options-and-arguments]\n"
    "  where command is:\n"
    "   -i --interface inf  Set inf to work with; inf:[CV_NIC, CV_NIC1, etc]\n"
    "   -a, --all       : Perform all test, regardless of default\n"
    "   -D, --default   : Perform Default tests only.(Cannot Combine with any -X option)\n"
    "   -R, --CRegs     : Control Registers test (default)\n"
    "   -F, --FLASH     : FLASH Test (default)\n"
    "   -I, --IRQS      : Interrupt Test (default)\n"
    "   -L, --IntLB     : Internal loop-back Test (default)\n"
    "   -S, --LinkSt    : Link Status Test (default)\n"
    "   -l, --LED       : LED Test (default)\n"
    "   -nR, --noCRegs  : Run all default tests except Control Registers Test \n"
    "   -nF, --noFLASH  : Run all default tests except FLASH Test\n"
    "   -nI, --noIRQS   : Run all default tests except Interrupt Test\n"
    "   -nL, --noIntLB  : Run all default tests except Internal loop-back Test\n"
    "   -nS, --noLinkSt : Run all default tests except Link Status Test\n"
    "   -nl, --noLED    : Run all default tests except LED Status Test\n"
    "   -E, --ExtLB     : External Full Duplex loop-back Test\n"
    "   -h, --help      : prints this help message\n"
    "\nNote: While running diagnostics tests, your network traffic will be interrupted.\n";

}  // namespace cv::testsupport
