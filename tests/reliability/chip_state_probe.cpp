/*
 * Reads a rig's chip state from a fresh process. It runs mkrig --state with its output in a
 * scratch file and checks each printed line with settled. The result is empty when every line is
 * settled; otherwise it is the unsettled lines joined by " | ", or the reason the state could not
 * be read.
 */
#include "chip_state_probe.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "spawned_program.h"

namespace cv::reliability {
namespace {

constexpr char kStateReaderName[] = "mkrig";
constexpr char kStatusField[] = "flash status 0x";
constexpr char kLockFree[] = "; flash lock free ";
constexpr char kCoresOnline[] = "; cores online online online online";
constexpr unsigned long kProtectBits = 0x1C;
constexpr unsigned long kTopSectorsProtected = 0x08;

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One line of mkrig --state: "board NAME: flash status 0x08; flash lock
// free (owner ...); sensor lock ...; cores online online online online".
bool settled(const std::string& line) {
    // Settled needs the status masked with kProtectBits to equal kTopSectorsProtected, the
    // lock-free text anywhere on the line, and the line to end with the four-core text.
    const std::size_t status = line.find(kStatusField);
    if (status == std::string::npos) return false;
    // sizeof minus 1 skips the array's terminating null. strtoul then reads hex digits up to the
    // first character that is not one.
    const unsigned long value = std::strtoul(line.c_str() + status + sizeof kStatusField - 1, nullptr, 16);
    return (value & kProtectBits) == kTopSectorsProtected && line.find(kLockFree) != std::string::npos &&
           ends_with(line, kCoresOnline);
}

}  // namespace

std::filesystem::path default_state_reader() { return testsupport::program_directory() / kStateReaderName; }

std::string unsettled_in_fresh_process(const std::filesystem::path& reader, const std::filesystem::path& rig_dir,
                                       const std::filesystem::path& scratch) {
    // The program's output goes to `scratch`, which is read back whole.
    const int status = testsupport::run_program(reader, {"--state", rig_dir.string()}, scratch);
    std::ifstream in(scratch, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // On a nonzero status, the program's whole output comes back as the reason.
    if (status != 0) return "mkrig --state gave " + std::to_string(status) + ": " + text.str();
    std::istringstream lines(text.str());
    std::string unsettled;
    int boards = 0;
    // Every line counts as a board, empty ones included, and an empty line is reported as
    // unsettled.
    for (std::string line; std::getline(lines, line); ++boards)
        if (!settled(line)) unsettled += (unsettled.empty() ? "" : " | ") + line;
    // No output at all is an error, not a settled rig.
    return boards == 0 ? "mkrig --state printed no board" : unsettled;
}

}  // namespace cv::reliability
