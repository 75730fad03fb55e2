/*
 * Turns an operation into adapterctl arguments for one board port, and runs it through the bench
 * into an OpRun. The run records the status, the combined output and the claims parsed from them
 * for the checks and recovery.
 */
#include "service_ops.h"

namespace cv::reliability {

const char* op_name(Op op) {
    switch (op) {
        case Op::update: return "update";
        case Op::restore: return "restore";
        case Op::set_mac: return "set-mac";
        case Op::update_bootrom: return "update-bootrom";
        case Op::backup: return "backup";
        case Op::verify: return "verify";
    }
    return "?";
}

// Only backup and verify leave the flash untouched; every other operation writes it.
bool changes_flash(Op op) { return op != Op::backup && op != Op::verify; }

OpRun planned_run(Op op, int board, int port, const std::filesystem::path& folder, const std::string& tag) {
    OpRun run;
    run.op = op;
    run.board = board;
    run.port = port;
    run.folder = folder;
    run.tag = tag;
    return run;
}

std::string iface(const ServiceBench& bench, int board, int port) {
    return std::to_string(bench.board(board).devices.at(std::size_t(port)));
}

// Paths are relative, so they resolve against the service folder the program runs in.
std::vector<std::string> op_arguments(const ServiceBench& bench, Op op, int board, int port) {
    const std::string device = iface(bench, board, port);
    switch (op) {
        case Op::update: return {"update", device, "--dir", ServiceBench::image_folder()};
        // The backup name is relative to the folder, where write_inputs() and folder() placed each
        // board's copy.
        case Op::restore: return {"restore", device, bench.board(board).backup};
        // --force: some sequences give a port the address another port
        // reports, the very case they probe.
        case Op::set_mac:
            return {"set-mac", device, mac_argument(bench.board(board).new_macs.at(std::size_t(port))), "--force"};
        case Op::update_bootrom: return {"update-bootrom", device, ServiceBench::descriptor()};
        case Op::backup: return {"backup", device};
        case Op::verify: return {"verify", device};
    }
    return {};
}

OpRun run_op(const ServiceBench& bench, Op op, int board, int port, const std::filesystem::path& folder,
             const std::string& tag) {
    OpRun run = planned_run(op, board, port, folder, tag);
    // The whole run blocks until adapterctl exits, and killed stays false.
    const ProgramRun program = bench.run(op_arguments(bench, op, board, port), folder, tag);
    run.status = program.status;
    run.text = program.text;
    // Claims are derived from both the exit status and the text.
    run.claims = claims_of(run.status, run.text);
    return run;
}

}  // namespace cv::reliability
