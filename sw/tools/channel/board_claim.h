// The board claim: one program (and one thread of it) per board for the
// whole length of an operation that reads or changes the board's flash.
//
// A board is the run of devices board_run_of(session) gives for the current
// device; the claim's key is its first device number, within a domain:
//   - a simulated rig named by CV_NIC_SIM: the rig folder (a lock file per
//     board there, so native programs and Windows programs under Wine on
//     one rig see each other's claims);
//   - the real driver (Windows): a named mutex per board;
//   - any other transport (the built-in in-memory rig, a transport a test
//     or a rehearsal installs): this process only.
// Claims are re-entrant on one thread: a flow that runs another flow, or
// reads the flash inside a flow, holds the claim it already has. Another
// thread of the process is excluded as another program is. A claim that
// cannot be had within the wait (board_claim_wait_ms) is refused: result 9
// (result::kLockUnavailable) and one line on standard error naming the
// holder; nothing has been sent to the board.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board_run.h"

namespace cv {

struct Session;

// How long a claim waits for another holder: CV_BOARD_CLAIM_WAIT_MS
// (decimal milliseconds) or 2000 ms; a test may set it in-process.
inline constexpr std::uint32_t kDefaultBoardClaimWaitMs = 2000;
inline constexpr const char* kBoardClaimWaitVariable = "CV_BOARD_CLAIM_WAIT_MS";
std::uint32_t board_claim_wait_ms();
void set_board_claim_wait_ms_for_tests(std::optional<std::uint32_t> wait_ms);

// Whether a refusal is printed on standard error at once, or only kept in
// refusal() for the caller to show.
enum class ClaimNotice { print, quiet };

class BoardClaim {
public:
    // Claims the board of the current device. With no current device there
    // is nothing to claim (every request then fails on its own): held.
    explicit BoardClaim(Session& session, ClaimNotice notice = ClaimNotice::print);
    ~BoardClaim();
    BoardClaim(const BoardClaim&) = delete;
    BoardClaim& operator=(const BoardClaim&) = delete;

    bool held() const { return held_; }
    // 0 when held, else 9.
    std::int32_t result() const;
    // True when this claim took the board (no claim of this thread had it).
    bool outermost() const { return outermost_; }
    // The refused claim's line, without its newline:
    //   "The board of CV_NIC1 is in use by adapterctl (process 4242); nothing was changed"
    const std::string& refusal() const { return refusal_; }
    // The board's devices ({-1, 0} when there was no current device).
    const BoardRun& run() const { return run_; }

private:
    bool held_ = false;
    bool outermost_ = false;
    std::string key_;
    BoardRun run_;
    std::string refusal_;
};

// True when the calling thread holds the claim on the current device's board.
bool board_claim_held(Session& session);

}  // namespace cv
