// A test bench for one flow at a time: a rig for the case's setup
// (setups.h) rebuilt from the same flashes for every case, the input files
// each flow needs, a Session lent to the exports over a transport that
// counts the requests of a run and arms a fault plan at a chosen one, and
// the checks and recoveries that tell
// whether each board's own data survived and stayed on its board.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flows.h"
#include "identity.h"
#include "rig.h"
#include "session.h"
#include "setups.h"
#include "work_folder.h"

namespace cv::reliability {

// The board the flows work on: the built-in rig's fiber board (serial
// MX7A0001), whose counter reads take longer, so that the flows' time-outs
// (counted on the board clock) pass in fewer requests.
cvsim::BoardConfig bench_board();
// The other board of the two-board setups: the same model and board record,
// serial MX7A0002, port 0 at 00:0C:D7:00:30:01.
cvsim::BoardConfig other_bench_board();

struct RunOutput {
    std::string out;
    std::string err;
};

class Bench {
public:
    // Prepares the boards and the input files under `root` (created, and
    // removed again by the destructor).
    explicit Bench(std::filesystem::path root);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // A fresh rig for `setup` from the original flashes, a fresh working
    // directory as the setup has it, a fresh Session, nothing armed.
    void reset(Setup setup = Setup::one_board);
    Setup setup() const { return setup_; }

    // Puts `rig` in place of the bench's (a rig loaded from a directory
    // after a power cut) with a fresh Session, keeping the working
    // directory as it is.
    void use_rig(std::unique_ptr<cvsim::Rig> rig);

    // The boards of `setup`, for a rig directory, and their original
    // flashes put into such a rig.
    cvsim::RigConfig rig_config(Setup setup) const;
    void load_original_flashes(cvsim::Rig& rig, Setup setup) const;

    // The flash every case starts from, the adapter index the flows are
    // called with, and the argument of a flow's export.
    const std::vector<std::uint8_t>& original() const { return original_; }
    int target() const { return target_device(setup_); }
    std::string flow_argument(FlowId flow) const;

    // Runs `flow` with its console output captured.
    std::int32_t run(FlowId flow, RunOutput* output);

    // Arms `plan` just before request `position` (1-based) of the next
    // runs; 0 arms nothing.
    void strike_at(std::uint64_t position, const cvsim::FaultPlan& plan);
    // True when the request struck was a read of the flash lock's release
    // register: a driver that refuses it leaves the lock held whatever the
    // flow does.
    bool struck_the_lock_release() const;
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
    // What the next program does when the lock is left held: read_flash
    // releases a lock left behind and takes it again.
    void clear_lock_left_behind();

    // Another folder, holding the other board's journals and the board's
    // leftovers but no journal of the flows' own runs, as the current
    // directory; and back to the working directory.
    void enter_foreign_folder();
    void return_to_work_folder();

    // ---- the flows' board ----
    bool identity_on_board();
    // What differs from the original identity, e.g. "MAC slots from byte 8";
    // empty when nothing does.
    std::string identity_damage();
    // verify_flash, the suite's own check (a million word reads).
    bool flash_verifies();
    // The same verdict from the simulated flash directly: the digest table
    // rebuilt from a copy matches the one on the board.
    bool digests_match();
    // The whole flash as it was before the case.
    bool flash_untouched();
    // A "sector62recovery*" file in the working directory holds the identity.
    bool identity_in_recovery_file() const;

    // ---- every board ----
    // Which board carries which part of another's identity, or "".
    std::string identity_moved();
    // "" when the other board (if any) is exactly as before the case.
    std::string other_board_damage();
    // "" when the other board's journals are still in the folder (and in
    // the foreign folder), unchanged.
    std::string other_journals_damage() const;
    // Lock held, protection off or cores halted on a board of the rig, or "".
    std::string unsettled_chip_state();

    // The Session the exports and the checks work in.
    Session& session() { return *session_; }
    cvsim::Rig& rig() { return *rig_; }
    cvsim::Board& board() { return *rig_->board_of_device(target()); }
    cvsim::Board* other_board();
    const std::filesystem::path& work_dir() const { return work_; }
    std::string interface_name() const;

private:
    // A new Session over the counting transport, lent to the exports.
    void start_session();
    void prepare_originals();
    void prepare_inputs();
    void prepare_shared_folder();
    void write_boot_files(const std::filesystem::path& directory, bool absolute) const;
    std::unique_ptr<cvsim::Rig> make_rig(Setup setup) const;
    std::filesystem::path update_backup() const;

    std::filesystem::path root_;
    std::filesystem::path work_;
    std::filesystem::path foreign_;
    std::filesystem::path old_dir_;
    Setup setup_ = Setup::one_board;
    std::vector<std::uint8_t> original_;
    std::vector<std::uint8_t> other_original_;
    BoardIdentity identity_;
    BoardIdentity other_identity_;
    SharedFolderFiles shared_files_;
    std::string mac_text_;
    std::optional<Session> session_;
    cvsim::Rig* rig_ = nullptr;
};

}  // namespace cv::reliability
