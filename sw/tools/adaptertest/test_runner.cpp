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

void print_text(Session& session, std::string_view text) { std::fwrite(text.data(), 1, text.size(), session.out); }

void print_verdict(Session& session, HardwareTest test, std::int32_t result) {
    print_text(session, verdict_line(test, result));
}

// Shows an instruction and waits for exactly one character of input; any
// characters typed beyond it are left for the next prompt.
void await_operator(Session& session, std::string_view instruction) {
    print_text(session, instruction);
    print_text(session, "*** Press enter key when done ****\n");
    std::fflush(session.out);
    console_input().read_char();
}

bool needs_loopback_plug(std::uint32_t board_type) {
    return board_type != kBoardType10GBladeA && board_type != kBoardType10GBladeB;
}

void run_external_loopback(Session& session) {
    std::uint32_t board_type = 0;
    if (rom_fast_read(session, kBoardTypeAddress, board_type) != 0) return;
    const bool plug = needs_loopback_plug(board_type);
    if (plug) await_operator(session, "*** Disconnect network cable, insert loopback plug ****\n");
    const std::int32_t result = run_test(session, kTestExternalLoopback);
    if (result != kLoopbackNotSupported) {
        await_operator(session, "*** Remove loopback plug, reconnect network cable ****\n");
    }
    print_verdict(session, HardwareTest::kExternalLoopback, result);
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

void run_hardware_test(Session& session, HardwareTest test) {
    switch (test) {
    case HardwareTest::kFlash: {
        // The whole check on one state of the flash: no program rewrites it
        // meanwhile. Refused, the verdict shows 9.
        const BoardClaim claim(session);
        print_verdict(session, test, claim.held() ? verify_flash(session, DigestVariant::console) : claim.result());
        break;
    }
    case HardwareTest::kExternalLoopback:
        run_external_loopback(session);
        break;
    default:
        print_verdict(session, test, run_test(session, driver_test_id(test)));
        break;
    }
}

void run_test_report(Session& session, const TestSelection& tests) {
    if (tests.empty()) return;
    print_text(session, kReportNote);
    print_text(session, kReportHeader);
    print_text(session, kReportRule);
    for (HardwareTest test : kRunOrder) {
        if (tests.contains(test)) run_hardware_test(session, test);
    }
    print_text(session, kReportRule);
    print_text(session, kReportFooter);
}

}  // namespace cv
