#include "rehearsal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <system_error>

#include "adapter_selection.h"
#include "board_claim.h"
#include "board_records.h"
#include "clone_rig.h"
#include "flash_layout.h"
#include "process_identity.h"
#include "session.h"
#include "request_block.h"
#include "request_channel.h"
#include "stdout_redirect.h"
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

// Everything of the process state that a flow run changes.
class SavedProcessState {
public:
    SavedProcessState() {
        Session& state = legacy_session();
        devices_ = state.devices;
        progress_ = state.progress.published.load();
        shown_ = state.progress.last_shown;
        user_sector_flow_ = state.user_sector_flow;
    }
    // The clone's own start: no device probed, no sector 62 flow.
    static void start_afresh() {
        legacy_session().devices = DeviceTable{};
        legacy_session().user_sector_flow = UserSectorFlowRecord{};
    }
    ~SavedProcessState() {
        Session& state = legacy_session();
        state.devices = devices_;
        state.progress.published.store(progress_);
        state.progress.last_shown = shown_;
        state.user_sector_flow = user_sector_flow_;
    }
    SavedProcessState(const SavedProcessState&) = delete;
    SavedProcessState& operator=(const SavedProcessState&) = delete;

private:
    DeviceTable devices_;
    FlashProgress progress_{0, 0};
    std::int32_t shown_ = 0;
    UserSectorFlowRecord user_sector_flow_;
};

// A fresh temporary directory made the working directory for a while:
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

class ScratchDirectory {
public:
    ScratchDirectory() {
        static std::atomic<int> counter{0};
        std::error_code error;
        home_ = fs::current_path(error);
        const fs::path temp = fs::temp_directory_path(error);
        remove_orphaned_scratch_directories(temp);
        path_ = temp / (std::string(kScratchPrefix) + std::to_string(own_process_id()) + "-" +
                        std::to_string(++counter) + "-" + std::to_string(std::random_device{}()));
        fs::remove_all(path_, error);
        ok_ = fs::create_directories(path_, error);
        fs::permissions(path_, fs::perms::owner_all, error);
        ok_ = ok_ && (fs::current_path(path_, error), !error);
    }
    ~ScratchDirectory() {
        std::error_code error;
        fs::current_path(home_, error);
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

bool is_stage_line(const std::string& line) {
    const std::size_t slash = line.find('/');
    if (slash == 0 || slash == std::string::npos || slash > 2) return false;
    for (std::size_t i = 0; i < slash; ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    return line.find(" - ", slash) != std::string::npos && line.find("DONE") == std::string::npos;
}

// The stage lines of the console text, and the text appended to `log`.
void take_console(const fs::path& capture, const std::string& log, RehearsalReport& report) {
    std::ifstream in(capture, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string line;
    std::istringstream lines(text.str());
    while (std::getline(lines, line))
        if (is_stage_line(line)) report.stages.push_back(line);
    if (log.empty()) return;
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << "---- rehearsal on a clone of the board ----\n" << text.str() << "---- end of rehearsal ----\n";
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
    SavedProcessState saved;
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
    ScratchDirectory scratch;
    if (!scratch.ok()) {
        report.setup_error = "no temporary directory";
        return report;
    }
    const fs::path capture = scratch.path() / "rehearsal-console.txt";
    copy_inputs(request.inputs, scratch.home(), scratch.path());
    copy_by_file_name(request.copies_by_file_name, scratch.home(), scratch.path());
    const std::vector<std::string> present = file_names(scratch.path());
    const Transport real_transport = active_transport();
    SavedProcessState::start_afresh();
    use_transport(clone->transport());
    {
        StdoutRedirect redirect(capture.string(), true);
        report.result = request.flow(legacy_session());
    }
    use_transport(real_transport);
    report.ran = true;
    take_console(capture, request.console_log, report);
    compare_flash(before.data(), clone->flash(), request.mac_port, report);
    list_new_files(scratch.path(), present, capture, report);
    if (!report.files_written.empty()) report.working_directory_writable = takes_new_files(scratch.home());
    return report;
}

}  // namespace cv
