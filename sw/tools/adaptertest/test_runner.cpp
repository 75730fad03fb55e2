#include "test_runner.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "board_claim.h"
#include "console_input.h"
#include "diag_requests.h"
#include "flash_layout.h"
#include "flash_read.h"
#include "flash_verify.h"
#include "request_channel.h"
#include "verdict_lines.h"
#include "session.h"

namespace cv {
namespace {

// Board types whose loopback needs no plug from the operator.
constexpr std::uint32_t kBoardType10GBladeA = 13;
constexpr std::uint32_t kBoardType10GBladeB = 14;
// The external loopback result of a board that cannot loop back.
constexpr std::int32_t kLoopbackNotSupported = 9;

void print_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void print_verdict(HardwareTest test, std::int32_t result) { print_text(verdict_line(test, result)); }

// Shows an instruction and waits for exactly one character of input; any
// characters typed beyond it are left for the next prompt.
void await_operator(std::string_view instruction) {
    print_text(instruction);
    print_text("*** Press enter key when done ****\n");
    std::fflush(stdout);
    console_input().read_char();
}

bool needs_loopback_plug(std::uint32_t board_type) {
    return board_type != kBoardType10GBladeA && board_type != kBoardType10GBladeB;
}

void run_external_loopback() {
    std::uint32_t board_type = 0;
    if (rom_fast_read(legacy_session(), kBoardTypeAddress, board_type) != 0) return;
    const bool plug = needs_loopback_plug(board_type);
    if (plug) await_operator("*** Disconnect network cable, insert loopback plug ****\n");
    const std::int32_t result = run_test(legacy_session(), kTestExternalLoopback);
    if (result != kLoopbackNotSupported) {
        await_operator("*** Remove loopback plug, reconnect network cable ****\n");
    }
    print_verdict(HardwareTest::kExternalLoopback, result);
}

// The test id of a test the driver runs.
TestId driver_test_id(HardwareTest test) {
    switch (test) {
    case HardwareTest::kControlRegister: return kTestControlRegister;
    case HardwareTest::kInterrupt: return kTestInterrupt;
    case HardwareTest::kInternalLoopback: return kTestInternalLoopback;
    case HardwareTest::kExternalLoopback: return kTestExternalLoopback;
    case HardwareTest::kLink: return kTestLink;
    case HardwareTest::kLed: return kTestLed;
    case HardwareTest::kFlash: break;
    }
    return kTestControlRegister;  // not reached: the flash test sends no test request
}

}  // namespace

void run_hardware_test(HardwareTest test) {
    switch (test) {
    case HardwareTest::kFlash: {
        // The whole check on one state of the flash: no program rewrites it
        // meanwhile. Refused, the verdict shows 9.
        const BoardClaim claim(legacy_session());
        print_verdict(test, claim.held() ? verify_flash(legacy_session(), DigestVariant::console) : claim.result());
        break;
    }
    case HardwareTest::kExternalLoopback:
        run_external_loopback();
        break;
    default:
        print_verdict(test, run_test(legacy_session(), driver_test_id(test)));
        break;
    }
}

void run_test_report(const TestSelection& tests) {
    if (tests.empty()) return;
    print_text(kReportNote);
    print_text(kReportHeader);
    print_text(kReportRule);
    for (HardwareTest test : kRunOrder) {
        if (tests.contains(test)) run_hardware_test(test);
    }
    print_text(kReportRule);
    print_text(kReportFooter);
}

}  // namespace cv
