// A flash flow rehearsed on a clone of a real board: the board's whole
// flash is read (the real board is only read), loaded into an in-memory
// simulated board of the same type with the same ports, and the flow runs
// there in a Session of its own: the clone's transport, a temporary folder
// as its folder, so that no file the real run would write (backup,
// journals) lands in the real one, and its console in a file of that
// folder. The folder, adapterctl-rehearsal-<pid>-... in the temporary
// folder, is the owner's only; the next rehearsal removes those of
// processes that are gone. The caller's Session, its working directory and
// the process's streams are left as they are.
//
// Test hook: with the environment variable CV_REHEARSAL_FAULT=erase every
// erase of the clone hangs, as on a flash that no longer erases. Only the
// rehearsal reads it; the real board is never given a fault.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cv {

struct Session;

inline constexpr const char* kRehearsalFaultVariable = "CV_REHEARSAL_FAULT";

struct RehearsalRequest {
    // Device numbers of the board's ports; the first is the one the flow binds.
    std::vector<int> devices;
    // The flow, as the real run calls it (binding its device included), on
    // the Session it is given.
    std::function<std::int32_t(Session&)> flow;
    // The MAC slot the flow is meant to change (programming a MAC), or -1.
    int mac_port = -1;
    // The flow's console lines are appended here; empty: not kept.
    std::string console_log;
    // Files the flow opens by a name relative to the caller's folder (those
    // a boot-ROM descriptor names): copied into the rehearsal's.
    std::vector<std::string> inputs;
    // Files named by any path, copied into the rehearsal's folder under
    // their file name alone, after `inputs`: the flow works
    // on the copy (a journal the flow removes once applied).
    std::vector<std::string> copies_by_file_name;
};

struct RehearsalReport {
    bool ran = false;            // false: the clone could not be made
    std::string setup_error;     // why not
    std::string board_in_use;    // not run: another program holds the real board (its claim's refusal)
    std::int32_t result = -1;    // the flow's result on the clone
    std::vector<std::string> stages;     // stage lines in the order the flow printed them
    std::vector<int> changed_sectors;    // sectors whose bytes differ afterwards
    bool serial_kept = true;
    bool macs_kept = true;       // every MAC slot but the one meant to change
    bool reserved_kept = true;
    bool board_type_kept = true; // the board-information record's board type
    std::vector<std::string> files_written;  // files the run left in its working directory
    std::string backup_file;     // the full backup among them, if any
    // The real working directory takes a new file (checked with a probe
    // file that is removed at once), so the real run could write them.
    bool working_directory_writable = true;
    bool identity_kept() const { return serial_kept && macs_kept && reserved_kept && board_type_kept; }
};

// Reads the real board through `session` (the caller's, which reaches it)
// and runs the flow on the clone.
[[nodiscard]] RehearsalReport rehearse(Session& session, const RehearsalRequest& request);

}  // namespace cv
