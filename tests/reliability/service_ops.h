// The operations the process-level setups run through adapterctl, and
// what a run of one left behind for the checks and the recovery.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "program_claims.h"
#include "service_bench.h"

namespace cv::reliability {

enum class Op { update, restore, set_mac, update_bootrom, backup, verify };

inline constexpr std::array kAllOps = {Op::update, Op::restore,  Op::set_mac,
                                       Op::update_bootrom, Op::backup, Op::verify};

const char* op_name(Op op);
// Changes the flash (the others only read it).
bool changes_flash(Op op);

// A run of `op` on port `port` of board `board`, from `folder`.
struct OpRun {
    Op op{};
    int board = 0;
    int port = 0;
    std::filesystem::path folder;
    std::string tag;
    int status = -1;
    bool killed = false;
    std::string text;
    ProgramClaims claims;
};

// A run not made yet.
OpRun planned_run(Op op, int board, int port, const std::filesystem::path& folder, const std::string& tag);

// The device number of a board's port, as adapterctl takes it.
std::string iface(const ServiceBench& bench, int board, int port);

// adapterctl's arguments for `op` on that port: the board's engineer's
// backup for restore, set-mac's new address of the port, the service
// folder's image folder and descriptor.
std::vector<std::string> op_arguments(const ServiceBench& bench, Op op, int board, int port);

// Runs `op` to its end.
OpRun run_op(const ServiceBench& bench, Op op, int board, int port, const std::filesystem::path& folder,
             const std::string& tag);

}  // namespace cv::reliability
