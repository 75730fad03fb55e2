// Sequences a service engineer runs one after another, each with its
// adversarial twist:
//   - set-mac, then update, restore or update-bootrom killed part way, and
//     no driver reload (the driver keeps reporting the old address);
//   - clones (two boards with one serial number): one's backup restored
//     onto the other, `update --all`, and random pairs as in concurrency.h;
//   - a journal that outlives a firmware update: a MAC write cut before its
//     erase, an update, a second MAC write cut after its erase in another
//     folder, then set-mac again from the first folder;
//   - a board given the address another board's port reports (and the
//     two addresses swapped, the driver reloaded): both rewrites cut after
//     their erase, then the other board's recovery and a journal-apply of
//     the first board's journal run from the first board's folder.
// Each run is judged as the concurrency runs are (success_check.h,
// service_recovery.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "figures.h"

namespace cv::reliability {

struct SequenceOptions {
    std::size_t runs = 6;  // per sequence (the kill times and ports vary)
    std::uint64_t seed = 1;
    std::filesystem::path cut_helper;  // reliability_cut_helper
    std::function<void(const std::string&)> progress;
};

FigureTable run_sequences(const SequenceOptions& options, const std::filesystem::path& root);

}  // namespace cv::reliability
