// Starts a program as its own process and collects what it printed and its
// exit status. Output goes through files, never pipes: under Wine a
// lingering wineserver inherits pipes and the reader would never see EOF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process_spawn.h"

namespace cv::e2e {

using testsupport::EnvChange;

struct ProcessRequest {
    std::filesystem::path program;     // the executable to start
    std::string argv0;                 // zeroth argument; empty: program's file name
    std::vector<std::string> args;     // arguments after the zeroth
    std::vector<EnvChange> env;        // applied to this process's environment
    std::filesystem::path working_dir; // empty: this process's directory
    std::filesystem::path stdin_file;  // empty: the null device
    bool merge_streams = false;        // standard error into the output file, as "2>&1"
};

struct ProcessResult {
    std::string out;       // standard output, bytes as written
    std::string err;       // standard error, bytes as written (empty when merged)
    std::uint32_t status;  // exit status as the platform reports it
};

// Runs the program to its end. Throws std::runtime_error when it cannot be
// started or waited for.
ProcessResult run_process(const ProcessRequest& request);

}  // namespace cv::e2e
