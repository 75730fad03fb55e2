// verify, backup and update over every board (through its first port), one
// after the other, then a summary table and counts. The exit status is the
// first failure's; with --fail-fast the boards after it are not run.
#include <filesystem>

#include "adapter_selection.h"
#include "commands.h"
#include "result_codes.h"
#include "target_resolution.h"

namespace cv::ctl {
namespace {

using nlohmann::json;

// Only verify, backup and update reach this point, because run_command answers list before it
// looks at --all; any command other than verify or backup is therefore update. backup gets an
// empty file name, so each board's file is named by backup_command.
Outcome run_on_board(const Context& ctx, int device) {
    if (ctx.inv.command == "verify") return verify_command(ctx, device);
    if (ctx.inv.command == "backup") return backup_command(ctx, device, "");
    return update_command(ctx, device);
}

// Chooses the table's DETAIL text by priority: a skip reason, then a non-empty bad-sector list,
// then the file written when the result is 0, then the error's message, else empty. For example,
// bad sectors 1 and 5 give "bad sectors [1, 5]".
std::string detail_of(const Outcome& outcome) {
    const json& f = outcome.fields;
    if (f.contains("skipped")) return "skipped: " + f["skipped"].get<std::string>();
    if (f.contains("bad_sectors") && !f["bad_sectors"].empty())
        return "bad sectors " + sector_list_text(f["bad_sectors"].get<std::vector<int>>());
    if (f.contains("file") && outcome.result == 0) return f["file"].get<std::string>();
    const json error = error_of(outcome);
    return error.is_null() ? "" : error["message"].get<std::string>();
}

json candidates_json(const std::vector<TargetCandidate>& candidates) {
    json list = json::array();
    for (const TargetCandidate& c : candidates)
        list.push_back({{"device", c.device},
                        {"device_name", c.device_name},
                        {"interface", c.adapter_name},
                        {"board", c.board},
                        {"serial", c.serial}});
    return list;
}

// An IFACE that names no port, or more than one: refused before any
// request to a board; a board another program holds that the name could
// mean is reported as held.
Outcome iface_refusal(const std::string& command, const IfaceTarget& target) {
    // A held board takes precedence over the other refusal: board_in_use's Outcome is kept, and
    // only its text is replaced to name the command and the reason IFACE did not resolve.
    if (!target.in_use.empty()) {
        Outcome held = board_in_use(target.in_use);
        held.text = "adapterctl: " + command + ": " + target.error + "\n";
        return held;
    }
    Outcome refused = refusal(command + ": " + target.error);
    if (!target.candidates.empty()) refused.fields["candidates"] = candidates_json(target.candidates);
    return refused;
}

// Each board adds one to exactly one of these counters, so the four always add up to the board
// count in the summary.
struct BoardCounts {
    int succeeded = 0;
    int skipped = 0;
    int failed = 0;
    int not_run = 0;
};

json summary_json(const BoardCounts& counts, std::size_t total) {
    return {{"boards", total},
            {"succeeded", counts.succeeded},
            {"skipped", counts.skipped},
            {"failed", counts.failed},
            {"not_run", counts.not_run}};
}

std::string summary_line(const BoardCounts& counts, std::size_t total) {
    return format("%d boards: %d succeeded, %d skipped, %d failed, %d not run\n", int(total), counts.succeeded,
                  counts.skipped, counts.failed, counts.not_run);
}

}  // namespace

Outcome all_boards_command(const Context& ctx) {
    Outcome all;
    json rows = json::array();
    std::string table = format("%-8s %-6s %-16s %6s  %s\n", "DEVICE", "BOARD", "SERIAL", "RESULT", "DETAIL");
    BoardCounts counts;
    // Counted on run and not-run rows alike, so the BOARD column is the board's position in
    // ctx.boards: the third board shows 2.
    int board_number = 0;
    for (const BoardEntry& board : ctx.boards) {
        const int device = board.first_device();
        // This applies only after a failure has been counted. The failing board itself ran, so
        // with boards A, B and C where A fails, B and C are not run.
        if (counts.failed > 0 && ctx.inv.fail_fast) {
            // Stopped at the first failure: this board was not asked anything.
            ++counts.not_run;
            rows.push_back({{"device", device}, {"serial", board.serial()}, {"not_run", true}});
            table += format("%-8s %-6d %-16s %6s  %s\n", interface_name(device).c_str(), board_number++,
                            board.serial().c_str(), "-", "not run (--fail-fast)");
            continue;
        }
        const Outcome outcome = run_on_board(ctx, device);
        all.text += outcome.text;
        all.notice += outcome.notice;
        json row = {{"device", device},
                    {"serial", board.serial()},
                    {"result", outcome.result},
                    {"meaning", outcome.usage_error ? "usage error" : result::meaning_of(outcome.result)},
                    {"exit_status", exit_status_of(outcome)},
                    {"details", outcome.fields}};
        if (json error = error_of(outcome); !error.is_null()) row["error"] = error;
        if (outcome.fields.contains("skipped")) row["skipped"] = outcome.fields["skipped"];
        rows.push_back(row);
        table += format("%-8s %-6d %-16s %6d  %s\n", interface_name(device).c_str(), board_number++,
                        board.serial().c_str(), int(outcome.result), detail_of(outcome).c_str());
        // Success is judged by exit status, not by result. A success carrying a "skipped" field,
        // such as update --if-newer on current firmware, counts as skipped; any other success
        // counts as succeeded.
        if (exit_status_of(outcome) == 0) {
            if (outcome.fields.contains("skipped"))
                ++counts.skipped;
            else
                ++counts.succeeded;
            continue;
        }
        // Later failures are only counted, and the result, status and error stay those of the
        // first failure. Failures with results 6 and then 13 end as result 6 with failed at 2.
        if (++counts.failed > 1) continue;  // the first failure gives the status
        all.result = outcome.result;
        all.usage_error = outcome.usage_error;
        all.status = outcome.status;
        all.error = format("%s of board %s: %s", ctx.inv.command.c_str(), board.serial().c_str(),
                           detail_of(outcome).c_str());
    }
    all.text += "\nSummary\n" + table + summary_line(counts, ctx.boards.size());
    all.fields["boards"] = rows;
    all.fields["summary"] = summary_json(counts, ctx.boards.size());
    return all;
}

// list and metrics run without any board, and the empty-fleet answer comes next. The
// whole-command-line checks then run before --all dispatches, so they refuse once rather than once
// per board.
Outcome run_command(const Context& ctx) {
    const Invocation& inv = ctx.inv;
    if (inv.command == "list") return list_command(ctx);
    if (inv.command == "metrics") return metrics_command(ctx);
    if (ctx.boards.empty()) return no_adapter(ctx.driver_unreachable);
    // Refused once for the command line, not once per board.
    std::error_code error;
    // The error_code overload keeps a filesystem error from throwing; such an error counts as not
    // a directory.
    if (inv.command == "update" && !inv.dir.empty() && !std::filesystem::is_directory(inv.dir, error))
        return refusal("update: " + inv.dir + " is not a directory");
    if (inv.all && inv.command == "update" && question_unaskable(ctx)) return no_terminal_to_ask();
    if (inv.all) return all_boards_command(ctx);
    const IfaceTarget target = resolve_iface(inv.iface, ctx.boards);
    if (!target.named()) return iface_refusal(inv.command, target);
    const int device = target.device;
    if (inv.command == "info") return info_command(ctx, device);
    if (inv.command == "verify") return verify_command(ctx, device);
    if (inv.command == "backup") return backup_command(ctx, device, inv.file);
    if (inv.command == "diff") return diff_command(ctx, device);
    if (inv.command == "update") return update_command(ctx, device);
    if (inv.command == "restore") return restore_command(ctx, device);
    if (inv.command == "set-mac") return set_mac_command(ctx, device);
    if (inv.command == "update-bootrom") return update_bootrom_command(ctx, device);
    // journal-apply is the only remaining command; help never arrives here, because the parser
    // hands back no invocation for it.
    return journal_apply_command(ctx, device);
}

}  // namespace cv::ctl
