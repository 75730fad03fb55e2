// The commands of adapterctl. Each takes the run's context and hands back
// an Outcome; none prints its result itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "invocation.h"
#include "outcome.h"
#include "port_inventory.h"
#include "session.h"

namespace cv::ctl {

struct Context {
    explicit Context(Session& session) : session(session) {}

    Session& session;  // the program's: every flow and read of the run works in it
    Invocation inv;
    std::vector<BoardEntry> boards;
    std::string log;  // the run's log file
    bool driver_unreachable = false;  // the probe failed otherwise than for want of an adapter
};

// Read-only commands.
Outcome list_command(const Context& ctx);
Outcome info_command(const Context& ctx, int device);
Outcome verify_command(const Context& ctx, int device);
Outcome backup_command(const Context& ctx, int device, const std::string& file);
Outcome diff_command(const Context& ctx, int device);

// Commands that change a board (or rehearse doing so). Each asks the
// operator on the terminal first unless --yes; without a terminal it is
// refused with 18 before any work.
// True when the question is needed (no --yes, not a rehearsal only) and
// there is no terminal to ask it on.
bool question_unaskable(const Context& ctx);
// The refusal then: 18 and one line on standard error.
Outcome no_terminal_to_ask();
Outcome update_command(const Context& ctx, int device);
Outcome restore_command(const Context& ctx, int device);
Outcome set_mac_command(const Context& ctx, int device);
Outcome update_bootrom_command(const Context& ctx, int device);
Outcome journal_apply_command(const Context& ctx, int device);

// Fleet health in the Prometheus text format, to --output or standard
// output. Its exit statuses beside 0: 3 or 4 without an adapter (the
// metrics still written) and 125 when the output was not written (the old
// file left in place).
Outcome metrics_command(const Context& ctx);

// verify, backup or update on every board in turn, then a summary table.
Outcome all_boards_command(const Context& ctx);

// Runs the command the invocation names.
Outcome run_command(const Context& ctx);

// "[1, 5, 62]" style text of a sector list; "none" when empty.
std::string sector_list_text(const std::vector<int>& sectors);

}  // namespace cv::ctl
