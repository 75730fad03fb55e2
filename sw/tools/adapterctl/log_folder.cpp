/*
 * Chooses a path for a run's log and prunes old logs. default_log_path builds the name from local
 * time and the process id, prefers the per-user state folder (made with owner-only rights when
 * missing), tests it by creating the file, and falls back to the temporary folder or to a bare
 * name. keep_last_logs acts only when the log lies in that state folder, and there it deletes the
 * oldest files with adapterctl's log names beyond kKeptLogs.
 */
#include "log_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "process_identity.h"

namespace cv::ctl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogPrefix = "adapterctl-";
constexpr const char* kLogSuffix = ".log";

// The variable's value when it is an absolute path, else empty.
fs::path absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset, empty or relative value yields an empty path, so a relative variable never places
    // logs under the working directory.
    if (value == nullptr || *value == '\0') return {};
    const fs::path path(value);
    return path.is_absolute() ? path : fs::path();
}

fs::path state_folder() {
#ifdef _WIN32
    const fs::path local = absolute_variable("LOCALAPPDATA");
    return local.empty() ? local : local / "Corvel" / "adapterctl" / "logs";
#else
    // XDG_STATE_HOME takes precedence; HOME is used only when it is not usable.
    if (const fs::path state = absolute_variable("XDG_STATE_HOME"); !state.empty()) return state / "adapterctl";
    const fs::path home = absolute_variable("HOME");
    return home.empty() ? home : home / ".local" / "state" / "adapterctl";
#endif
}

// The state folder, made (the owner's only) when missing; empty when it
// cannot be had.
fs::path ready_state_folder() {
    const fs::path folder = state_folder();
    if (folder.empty()) return folder;
    std::error_code error;
    // Rights are set only on a folder made here; an existing folder keeps its own. Errors land in
    // `error` and are left for the final check.
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        fs::permissions(folder, fs::perms::owner_all, error);
    }
    // Checked again, so a folder that could not be created gives an empty path.
    return fs::is_directory(folder, error) ? folder : fs::path();
}

// Creates `path` (or finds it there) to see that the folder takes the log.
bool takes_file(const fs::path& path) {
    // Append mode creates a missing file and never truncates an existing one; the empty file is
    // left in place for the log.
    std::FILE* file = std::fopen(path.string().c_str(), "ab");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// At least one character must sit between prefix and suffix: "adapterctl-.log" is rejected,
// "adapterctl-x.log" accepted.
bool is_log_name(const std::string& name) {
    const std::string prefix = kLogPrefix, suffix = kLogSuffix;
    return name.size() > prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string default_log_path() {
    const std::time_t now = std::time(nullptr);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    // The process id keeps apart two runs started within the same second.
    const std::string name = std::string(kLogPrefix) + stamp + "-" + std::to_string(own_process_id()) + kLogSuffix;
    if (const fs::path folder = ready_state_folder(); !folder.empty() && takes_file(folder / name))
        return (folder / name).string();
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    // When no temporary folder can be found, the bare name is relative to the working directory.
    return (error ? fs::path(name) : temp / name).string();
}

void keep_last_logs(const std::string& log) {
    const fs::path folder = fs::path(log).parent_path();
    std::error_code error;
    // Only the state folder is ours to tidy, not the temporary one.
    if (state_folder().empty() || !fs::equivalent(folder, state_folder(), error) || error) return;
    std::vector<std::pair<fs::file_time_type, fs::path>> logs;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code entry_error;
        // Entries whose type or write time cannot be read are skipped, not counted.
        if (!is_log_name(it->path().filename().string()) || !it->is_regular_file(entry_error)) continue;
        const fs::file_time_type written = it->last_write_time(entry_error);
        if (!entry_error) logs.emplace_back(written, it->path());
    }
    if (logs.size() <= kKeptLogs) return;
    // Oldest first; the name's time stamp settles equal times.
    std::sort(logs.begin(), logs.end());
    // Removes the first size minus kKeptLogs entries: with 23 logs, indexes 0 to 2 go and 20
    // remain. Removal errors are ignored.
    for (std::size_t i = 0; i + kKeptLogs < logs.size(); ++i) fs::remove(logs[i].second, error);
}

}  // namespace cv::ctl
