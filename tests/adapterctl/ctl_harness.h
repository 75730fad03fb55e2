// Runs the built adapterctl in a working directory of the test's own, on a
// copy of a rig made once per layout by mkrig, and reads back what it
// printed (the JSON document parsed) and what it left in the rig.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"

namespace cv::ctltest {

namespace fs = std::filesystem;

struct CtlRun {
    std::string out;
    std::string err;
    std::uint32_t status = 0;
    nlohmann::json doc;  // the parsed standard output of a --json run (null otherwise)
};

// The status a parent sees for exit status `code`.
std::uint32_t status_of(int code);

// mkrig's --board arguments (TYPE:SERIAL:DEVICES[:FIRMWARE]), one a board.
struct RigBoards {
    std::vector<std::string> boards;
};

class CtlHarness {
public:
    // A fresh test directory holding rig/ (a copy of mkrig's `layout`).
    explicit CtlHarness(const std::string& layout);
    // The same with a rig of the boards given.
    explicit CtlHarness(const RigBoards& boards);

    // Runs adapterctl with `args` (after --log naming a file in the test's
    // directory, unless the args name one).
    CtlRun run(const std::vector<std::string>& args, const std::vector<e2e::EnvChange>& env = {},
               const std::string& input = "") const;
    // run() with --json first; the document parsed.
    CtlRun json(const std::vector<std::string>& args, const std::vector<e2e::EnvChange>& env = {}) const;

    const fs::path& dir() const { return dir_; }
    fs::path rig() const { return dir_ / "rig"; }
    fs::path flash(const std::string& board_file) const { return rig() / board_file; }

    // A ROM image of `type` and firmware version in `directory` (made once
    // per process by romgen and copied); its path.
    fs::path image(int type, const std::string& firmware, const fs::path& directory) const;

    // bootgen's descriptor bootrom.txt and its files for `type`, in the
    // working directory (the descriptor names them without a directory).
    void bootrom_files(int type) const;

private:
    fs::path dir_;
};

std::string file_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const std::string& bytes);
// The text with CR LF line ends (a Windows console's output in text mode)
// ended by LF alone.
std::string lf_lines(std::string text);
// Inverts bit 0 of the byte at `address`.
void flip_bit(const fs::path& path, std::uint32_t address);
// Sectors (64 KiB) whose bytes differ between two 4 MiB contents.
std::vector<int> changed_sectors(const std::string& before, const std::string& after);

}  // namespace cv::ctltest
