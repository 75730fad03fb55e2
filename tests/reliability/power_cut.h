// Power cuts of the host program: a helper process runs a flow's export on
// a file-backed rig and is killed just before a seeded request. The chip
// state stays as the dead program left it (sim_chip_state.h): lock held
// with its owner tag, protection off, cores halted. This process is then
// the next program: it brings the board back with the suite's own tools,
// as a service engineer would, and when those cannot get past the state
// left behind, power-cycles the boards (the engineer's last resort) and
// tries once more. In the shared folder each try starts in another folder
// that holds the other board's journals but not the cut run's own, where
// nothing may become this board's. A fresh process finally reads the chip
// state.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "campaign.h"

namespace cv::reliability {

inline constexpr std::array kCutFlows = kAllFlows;
// A folder that cannot take a file stops every flow before the flash
// changes: nothing there for a cut to interrupt.
inline constexpr std::array kCutSetups = {Setup::one_board, Setup::shared_folder};

struct PowerCutOptions {
    std::vector<FlowId> flows{kCutFlows.begin(), kCutFlows.end()};
    std::vector<Setup> setups{kCutSetups.begin(), kCutSetups.end()};
    // Seeded cuts per flow in each setup (the shared folder's own count),
    // besides the fixed ones in sector 62 rewrites (at most
    // `user_sector_erases` erases of a run get those).
    std::size_t cuts_per_flow = 20;
    std::size_t shared_folder_cuts_per_flow = 20;
    std::size_t user_sector_erases = 8;
    std::uint64_t seed = 1;
    // In the shared folder, try the recovery from another folder first (see
    // bring_back): a run there must leave a half-written sector 62 alone,
    // since its journal is not there, and must move no identity.
    bool recover_elsewhere_first = true;
    // A power cut of the whole machine rather than of the program: the
    // program runs with CV_FSYNC_TRACE, every write to the working folder
    // it had not flushed is dropped after the cut (fsync_trace.h), and the
    // boards lose power too. The driver keeps reporting the MAC addresses
    // it had (the simulator does not model what it reads from a cut sector
    // at boot).
    bool machine = false;
    std::filesystem::path helper;        // the helper program
    std::filesystem::path state_reader;  // mkrig, for the fresh process
};

struct CutTally {
    std::uint64_t tried = 0;
    std::uint64_t in_user_sector_rewrite = 0;  // cuts placed while sector 62 is rewritten
    std::uint64_t untouched = 0;     // the board's data was fine without recovery
    std::uint64_t recovered = 0;     // brought back by the recovery
    std::uint64_t power_cycled = 0;  // back only after a power cycle of the boards
    std::uint64_t not_back = 0;      // neither untouched nor recovered
    std::uint64_t settled = 0;       // a fresh process found every board's chip settled afterwards
};

using CutKey = std::pair<Setup, FlowId>;

struct PowerCutSummary {
    std::map<CutKey, std::uint64_t> clean_requests;
    std::map<CutKey, CutTally> tallies;
    std::vector<CaseResult> findings;  // position = the request cut before
    std::uint64_t lost = 0;            // board data gone
    std::uint64_t moved = 0;           // a board carries another's identity
};

// The helper beside the running program.
std::filesystem::path default_cut_helper();

// Besides the seeded points, every flow is cut at these distances after each
// erase of sector 62: at once, in the user area, in the reserved area, when
// the sector's data exists only in the flow's memory and its journal.
inline constexpr std::array<std::uint64_t, 3> kUserSectorCutOffsets = {1, 300, 1500};

// `count` cut points in 1..requests: one seeded point in each of `count`
// equal stretches of the run.
std::vector<std::uint64_t> cut_points(std::uint64_t requests, std::size_t count, std::uint64_t seed);

PowerCutSummary run_power_cuts(const PowerCutOptions& options, const std::filesystem::path& root);

// `machine`: the title of the machine power cuts (PowerCutOptions::machine).
void print_power_cuts(const PowerCutSummary& summary, std::ostream& out, bool machine = false);

}  // namespace cv::reliability
