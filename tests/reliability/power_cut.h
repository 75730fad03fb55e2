// Power cuts: a helper process runs a flow's export on a file-backed rig
// and dies just before a seeded request; the board is then powered up in
// this process and brought back with the suite's own tools.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <vector>

#include "campaign.h"

namespace cv::reliability {

// The flows a user runs as a program of their own.
inline constexpr std::array kCutFlows = {
    FlowId::update_flash, FlowId::restore_backup, FlowId::set_mac, FlowId::update_bios,
};

struct PowerCutOptions {
    std::vector<FlowId> flows{kCutFlows.begin(), kCutFlows.end()};
    std::size_t cuts_per_flow = 8;
    std::uint64_t seed = 1;
    std::filesystem::path helper;  // the helper program
};

struct CutTally {
    std::uint64_t tried = 0;
    std::uint64_t in_user_sector_rewrite = 0;  // cuts placed while sector 62 is rewritten
    std::uint64_t untouched = 0;  // the board was fine without recovery
    std::uint64_t recovered = 0;
};

struct PowerCutSummary {
    std::map<FlowId, std::uint64_t> clean_requests;
    std::map<FlowId, CutTally> tallies;
    std::vector<CaseResult> findings;  // position = the request cut before
    std::uint64_t lost = 0;            // board data gone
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

void print_power_cuts(const PowerCutSummary& summary, std::ostream& out);

}  // namespace cv::reliability
