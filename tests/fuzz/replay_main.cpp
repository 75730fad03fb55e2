// Replays a fuzz target's inputs once each, for the builds without
// libFuzzer: every file named on the command line, or found (sorted) in a
// folder named there, goes to LLVMFuzzerTestOneInput. A finding aborts the
// program; the line before it names the input. Files whose names start with
// "." are skipped (folders keep a .gitkeep).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_of(const fs::path& place) {
    std::vector<fs::path> files;
    if (fs::is_directory(place)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(place))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else if (fs::is_regular_file(place)) {
        files.push_back(place);
    }
    return files;
}

// The library's progress and report lines would bury the one line that
// matters; standard error stays.
void silence_stdout() {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

}  // namespace

int main(int argc, char** argv) {
    cv::fuzz::g_replaying = true;
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    silence_stdout();
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path place = fs::absolute(argv[i]);
        if (!fs::exists(place)) {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
        const std::vector<fs::path> found = inputs_of(place);
        files.insert(files.end(), found.begin(), found.end());
    }
    for (const fs::path& file : files) {
        std::fprintf(stderr, "replaying %s\n", file.string().c_str());
        std::fflush(stderr);
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());
    return files.empty() ? 1 : 0;
}
