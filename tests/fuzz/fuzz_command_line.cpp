// Feeds adaptertest's command line: the input, split at NUL bytes, is the
// argument vector (the first piece is the program name). Checks what every
// outcome must look like: a run prints nothing, a refusal or help ends with
// the usage text of the name as typed, and help prints the usage text alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "fuzz_support.h"
#include "usage_text.h"

namespace {

std::vector<std::string> split_at_nul(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back().push_back(char(data[i]));
    }
    return words;
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool names_interface(const std::vector<std::string>& words) {
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i] == "-i" || words[i] == "--interface") return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using cv::fuzz::require;
    const std::vector<std::string> words = split_at_nul(data, size);
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);

    const cv::ParseOutcome outcome = cv::parse_command_line(int(words.size()), argv.data());
    if (outcome.run) {
        require(outcome.output.empty(), "a run with console output");
        require(names_interface(words), "a run without -i");
        return 0;
    }
    const std::string usage = cv::usage_text(words[0]);
    require(outcome.exit_status == 0 || outcome.exit_status == -1, "exit status other than 0 or -1");
    require(ends_with(outcome.output, usage), "a refusal or help without the usage text");
    if (outcome.exit_status == 0) require(outcome.output == usage, "help with more than the usage text");
    else require(outcome.output.size() > usage.size(), "a refusal without its message");
    return 0;
}
