#include "rehearsal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <system_error>

#include "adapter_selection.h"
#include "board_claim.h"
#include "board_records.h"
#include "clone_rig.h"
#include "flash_layout.h"
#include "flash_progress.h"
#include "process_identity.h"
#include "request_block.h"
#include "request_channel.h"
#include "session.h"
#include "whole_flash.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

std::uint32_t load_word(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// The real board's flash, read once under the board's claim and the lock;
// `in_use` is set when another program holds the board.
bool read_real_flash(Session& session, int device, std::vector<std::uint8_t>& flash, std::string& in_use) {
    if (select_adapter(session, device) != 0) return false;
    const BoardClaim claim(session, ClaimNotice::quiet);
    if (!claim.held()) {
        in_use = claim.refusal();
        return false;
    }
    return read_whole_flash(session, flash) == 0;
}

ClonePort real_port(Session& session, int device) {
    ClonePort port;
    port.device = device;
    const std::int32_t number = query_port_number(session, device);
    port.port_number = number < 0 ? 0xFF : number;
    static_cast<void>(query_mac_address(session, device, port.mac.data()));  // 0 whatever the status
    std::uint8_t record[kAdapterInfoSize] = {};
    if (query_adapter_info(session, device, record) == 0)
        port.name.assign(reinterpret_cast<const char*>(record + kAdapterNameOffset),
                         strnlen(reinterpret_cast<const char*>(record + kAdapterNameOffset), 255));
    return port;
}

// A fresh temporary directory, the folder of the Session on the clone:
// adapterctl-rehearsal-<pid>-<n>-<random>, the owner's only (it holds a
// copy of the board's flash and the files the flow wrote). Those of
// processes that are gone (a rehearsal killed half way) are removed first;
// a running program's are never touched.
// The process ids of Windows and of POSIX are apart (a Wine program and a
// native one may share a temporary folder): each judges only its own.
#ifdef _WIN32
constexpr const char* kScratchPrefix = "adapterctl-rehearsal-w";
#else
constexpr const char* kScratchPrefix = "adapterctl-rehearsal-";
#endif

// The process id a scratch directory's name carries; 0 for a name of
// another form (an older release's, which named no process).
std::uint64_t scratch_owner(const std::string& name) {
    const std::size_t prefix = std::strlen(kScratchPrefix);
    if (name.rfind(kScratchPrefix, 0) != 0) return 0;
    const std::size_t dash = name.find('-', prefix);
    if (dash == std::string::npos || dash == prefix) return 0;
    std::uint64_t pid = 0;
    for (std::size_t i = prefix; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > UINT32_MAX) return 0;
        pid = pid * 10 + std::uint64_t(name[i] - '0');
    }
    return pid;
}

void remove_orphaned_scratch_directories(const fs::path& temp) {
    std::error_code error;
    for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
        const std::uint64_t owner = scratch_owner(it->path().filename().string());
        std::error_code ignored;
        if (owner != 0 && owner != own_process_id() && !process_is_running(owner) && it->is_directory(ignored))
            fs::remove_all(it->path(), ignored);
    }
}

// The caller's device table and current device, as they were before the
// real board was read, put back at the end.
class CallerDevices {
public:
    explicit CallerDevices(Session& session) : session_(session), saved_(session.devices) {}
    ~CallerDevices() { session_.devices = saved_; }
    CallerDevices(const CallerDevices&) = delete;
    CallerDevices& operator=(const CallerDevices&) = delete;

private:
    Session& session_;
    DeviceTable saved_;
};

// The folder the caller's Session names its files in, absolute; empty when
// the working directory cannot be read back (removed under the program).
fs::path home_folder(const Session& session) {
    std::error_code error;
    const fs::path home = session.folder.empty() ? fs::current_path(error) : fs::absolute(session.folder, error);
    return error ? fs::path() : home;
}

class ScratchDirectory {
public:
    explicit ScratchDirectory(const Session& session) : home_(home_folder(session)) {
        static std::atomic<int> counter{0};
        std::error_code error;
        const fs::path temp = fs::temp_directory_path(error);
        remove_orphaned_scratch_directories(temp);
        path_ = temp / (std::string(kScratchPrefix) + std::to_string(own_process_id()) + "-" +
                        std::to_string(++counter) + "-" + std::to_string(std::random_device{}()));
        fs::remove_all(path_, error);
        ok_ = fs::create_directories(path_, error);
        fs::permissions(path_, fs::perms::owner_all, error);
    }
    ~ScratchDirectory() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    bool ok() const { return ok_; }
    const fs::path& path() const { return path_; }
    const fs::path& home() const { return home_; }

private:
    fs::path home_;
    fs::path path_;
    bool ok_ = false;
};

void compare_flash(const std::uint8_t* before, const std::uint8_t* after, int mac_port, RehearsalReport& report) {
    for (int sector = 0; sector < kSectorCount; ++sector)
        if (std::memcmp(before + sector_base(sector), after + sector_base(sector), kSectorSize) != 0)
            report.changed_sectors.push_back(sector);
    const IdentityComparison identity = compare_identity(before, after, mac_port);
    report.serial_kept = !identity.serial_differs;
    report.macs_kept = !identity.macs_differ;
    report.reserved_kept = !identity.reserved_differs;
    report.board_type_kept = !identity.board_type_differs;
}

// The console text of the run on the clone, appended to `log` after what
// the caller's Session printed so far (which may go to that same log).
void append_console(const Session& caller, const fs::path& capture, const std::string& log) {
    if (log.empty()) return;
    std::fflush(caller.out);
    std::fflush(caller.err);
    std::ifstream in(capture, std::ios::binary);
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << "---- rehearsal on a clone of the board ----\n" << in.rdbuf() << "---- end of rehearsal ----\n";
}

// Runs the flow in a Session of its own on the clone: the scratch folder
// as its folder, both its streams in `capture` (interleaved as a console
// shows them), its stages as their console lines in `stages`. Its progress
// is heard by whoever listens to the caller's Session. Without the capture
// file the flow prints on the caller's streams.
std::int32_t run_on_clone(Session& caller, CloneRig& clone, const fs::path& folder, const fs::path& capture,
                          const RehearsalRequest& request, std::vector<std::string>& stages) {
    std::FILE* console = std::fopen(capture.string().c_str(), "wb");
    Session rehearsal(clone.transport(), console != nullptr ? console : caller.out,
                      console != nullptr ? console : caller.err, folder);
    rehearsal.progress.listener = [&caller, &stages](const ProgressEvent& event) {
        if (event.kind == ProgressEvent::Kind::stage && !event.line.empty()) stages.emplace_back(event.line);
        if (caller.progress.listener) caller.progress.listener(event);
    };
    const std::int32_t outcome = request.flow(rehearsal);
    if (console != nullptr) std::fclose(console);
    return outcome;
}

std::vector<std::string> file_names(const fs::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) names.push_back(entry.path().filename().string());
    return names;
}

// A copy the owner alone can read: it may hold a board's identity. A file
// of that name is replaced (removed first: not every C++ library's
// copy_file replaces one).
void copy_private(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::remove(target, error);
    fs::copy_file(source, target, error);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, error);
}

// The inputs named relative to the real working directory, copied to the
// same relative names in the rehearsal's.
void copy_inputs(const std::vector<std::string>& inputs, const fs::path& from, const fs::path& to) {
    for (const std::string& input : inputs) {
        const fs::path relative(input);
        if (relative.is_absolute()) continue;
        std::error_code error;
        fs::create_directories((to / relative).parent_path(), error);
        copy_private(from / relative, to / relative);
    }
}

void copy_by_file_name(const std::vector<std::string>& files, const fs::path& from, const fs::path& to) {
    for (const std::string& file : files) {
        const fs::path source = fs::path(file).is_absolute() ? fs::path(file) : from / file;
        copy_private(source, to / source.filename());
    }
}

void list_new_files(const fs::path& directory, const std::vector<std::string>& before, const fs::path& skip,
                    RehearsalReport& report) {
    for (const std::string& name : file_names(directory)) {
        if (name == skip.filename().string()) continue;
        if (std::find(before.begin(), before.end(), name) != before.end()) continue;
        report.files_written.push_back(name);
        if (name.rfind("flashbackup", 0) == 0) report.backup_file = name;
    }
}

// Creates and removes a file of a name no run uses in `directory`. An empty
// path is a working directory that could not be read back (removed under
// the program): it takes nothing, and a relative probe would only land in
// the scratch directory.
bool takes_new_files(const fs::path& directory) {
    if (directory.empty()) return false;
    const fs::path probe = directory / (".adapterctl-probe-" + std::to_string(std::random_device{}()));
    std::error_code error;
    {
        std::ofstream out(probe, std::ios::binary);
        if (!out) return false;
        out << 'p';
        if (!out.flush()) return false;
    }
    return fs::remove(probe, error) && !error;
}

bool erase_fault_requested() {
    const char* fault = std::getenv(kRehearsalFaultVariable);
    return fault != nullptr && std::strcmp(fault, "erase") == 0;
}

CloneDescription clone_description(Session& session, const std::vector<int>& devices,
                                   const std::vector<std::uint8_t>& flash) {
    CloneDescription description;
    description.board_type = load_word(flash.data() + kBoardTypeAddress);
    for (int device : devices) description.ports.push_back(real_port(session, device));
    description.flash = flash.data();
    description.erase_fault = erase_fault_requested();
    return description;
}

}  // namespace

RehearsalReport rehearse(Session& session, const RehearsalRequest& request) {
    RehearsalReport report;
    if (request.devices.empty()) {
        report.setup_error = "no device";
        return report;
    }
    const CallerDevices caller_devices(session);
    std::vector<std::uint8_t> before;
    if (!read_real_flash(session, request.devices.front(), before, report.board_in_use)) {
        report.setup_error = report.board_in_use.empty() ? "the board's flash could not be read" : report.board_in_use;
        return report;
    }
    const CloneDescription description = clone_description(session, request.devices, before);
    std::string error;
    const std::unique_ptr<CloneRig> clone = CloneRig::make(description, &error);
    if (!clone) {
        report.setup_error = error;
        return report;
    }
    ScratchDirectory scratch(session);
    if (!scratch.ok()) {
        report.setup_error = "no temporary directory";
        return report;
    }
    const fs::path capture = scratch.path() / "rehearsal-console.txt";
    copy_inputs(request.inputs, scratch.home(), scratch.path());
    copy_by_file_name(request.copies_by_file_name, scratch.home(), scratch.path());
    const std::vector<std::string> present = file_names(scratch.path());
    report.result = run_on_clone(session, *clone, scratch.path(), capture, request, report.stages);
    report.ran = true;
    append_console(session, capture, request.console_log);
    compare_flash(before.data(), clone->flash(), request.mac_port, report);
    list_new_files(scratch.path(), present, capture, report);
    if (!report.files_written.empty()) report.working_directory_writable = takes_new_files(scratch.home());
    return report;
}

}  // namespace cv
