// Where a run's log goes when --log names none: a per-user state folder
// ($XDG_STATE_HOME/adapterctl, else ~/.local/state/adapterctl; on Windows
// %LOCALAPPDATA%\Corvel\adapterctl\logs), which keeps the last few logs,
// not the temporary folder, where they would pile up.
#pragma once

#include <cstddef>
#include <string>

namespace cv::ctl {

inline constexpr std::size_t kKeptLogs = 20;

// A new log name adapterctl-YYYYMMDD-HHMMSS-<pid>.log in the state folder
// (made when missing); in the temporary folder when there is no state
// folder to be had or it takes no file.
std::string default_log_path();

// Removes the oldest of adapterctl's logs in the state folder so that
// kKeptLogs remain, when `log` is in it. Other files there are left alone.
void keep_last_logs(const std::string& log);

}  // namespace cv::ctl
