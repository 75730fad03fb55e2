// A test bench for one flow at a time: a one-board rig (the built-in fiber
// board, device 0) rebuilt from the same flash for every case, the input
// files each flow needs, a transport that counts the requests of a run and
// arms a fault plan at a chosen one, and the checks and recoveries that
// tell whether the board's own data survived.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "flows.h"
#include "rig.h"

namespace cv::reliability {

// The board every case runs on: the built-in rig's fiber board, whose
// counter reads take longer, so that the flows' time-outs (counted on the
// board clock) pass in fewer requests.
cvsim::BoardConfig bench_board();

// The data of a board that exists nowhere else.
struct BoardIdentity {
    std::vector<std::uint8_t> serial;
    std::vector<std::uint8_t> mac_slots;
    std::vector<std::uint8_t> reserved;
    friend bool operator==(const BoardIdentity&, const BoardIdentity&) = default;
};

// The identity inside `bytes`, which hold flash bytes from address `base`.
BoardIdentity identity_in(const std::uint8_t* bytes, std::uint32_t base);

struct RunOutput {
    std::string out;
    std::string err;
};

class Bench {
public:
    // Prepares the board and the input files under `root` (created, and
    // removed again by the destructor).
    explicit Bench(std::filesystem::path root);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // A fresh rig from the original flash, a fresh working directory, the
    // library's state as at load, nothing armed.
    void reset();

    // Puts `rig` in place of the bench's (a rig loaded from a directory
    // after a power cut), keeping the working directory as it is.
    void use_rig(std::unique_ptr<cvsim::Rig> rig);

    // The flash every case starts from, and the argument a flow's export
    // is called with.
    const std::vector<std::uint8_t>& original() const { return original_; }
    std::string flow_argument(FlowId flow) const;

    // Runs `flow` with its console output captured.
    std::int32_t run(FlowId flow, RunOutput* output);

    // Arms `plan` just before request `position` (1-based) of the next
    // runs; 0 arms nothing.
    void strike_at(std::uint64_t position, const cvsim::FaultPlan& plan);
    // Requests sent since the last reset, and their command codes when
    // recording (low byte).
    std::uint64_t requests() const;
    void record_commands(bool on);
    const std::vector<std::uint8_t>& commands() const;
    // The requests of the recorded run that erased sector 62.
    const std::vector<std::uint64_t>& user_sector_erases() const;

    // The recovery a user has with the suite's tools after `flow` failed.
    // Describes what it did in `how`.
    void recover(FlowId flow, std::string* how);

    bool identity_on_board();
    // What differs from the original identity, e.g. "MAC slots from byte 8";
    // empty when nothing does.
    std::string identity_damage();
    // verify_flash, the suite's own check (a million word reads).
    bool flash_verifies();
    // The same verdict from the simulated flash directly: the digest table
    // rebuilt from a copy matches the one on the board.
    bool digests_match();
    // A "sector62recovery*" file in the working directory holds the identity.
    bool identity_in_recovery_file() const;

    cvsim::Rig& rig() { return *rig_; }
    cvsim::Board& board() { return *rig_->board_of_device(0); }
    const std::filesystem::path& work_dir() const { return work_; }

private:
    void prepare_original();
    void prepare_inputs();
    void write_boot_files() const;
    std::filesystem::path update_backup() const;

    std::filesystem::path root_;
    std::filesystem::path work_;
    std::filesystem::path old_dir_;
    std::vector<std::uint8_t> original_;
    BoardIdentity identity_;
    std::string mac_text_;
    cvsim::Rig* rig_ = nullptr;
};

}  // namespace cv::reliability
