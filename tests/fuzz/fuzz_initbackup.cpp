// Feeds "initbackup" files, the sector-0 backup that the boot-ROM update
// writes back when a file write fails, to restore_sector0_backup on the
// simulated 10G Fiber board. First input byte even: the rest of the input
// is the whole file. Odd: the file is a complete backup of the board's
// sector 0 (as save_sector0_backup writes it) whose line k (next two bytes)
// is replaced by the rest of the input. Only sector 0 may change; the words
// before the replaced line must come back as they were, and all the others
// too when the restore reports success.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flash_layout.h"
#include "fuzz_support.h"
#include "result_codes.h"
#include "sector0_backup.h"
#include "session.h"

namespace {

using cv::fuzz::require;
using cv::fuzz::RigLayout;

constexpr int kFiberBoard = 0;

// The complete backup of the fiber board's sector 0, split into lines
// (each with its line end).
std::vector<std::string> g_lines;

std::vector<std::string> whole_backup_lines() {
    cv::fuzz::OneInput frame;
    cv::fuzz::fresh_rig(RigLayout::kFiberOnly);
    require(cv::save_sector0_backup(frame.session()) == 0, "save_sector0_backup failed on a healthy board");
    std::ifstream in(cv::kSector0BackupName, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    require(lines.size() == cv::kWordsPerSector, "the backup does not hold one line per word");
    return lines;
}

bool words_equal(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t first, std::uint32_t end) {
    if (end <= first) return true;
    return std::memcmp(a + first * cv::kFlashWordSize, b + first * cv::kFlashWordSize,
                       (end - first) * cv::kFlashWordSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_lines = whole_backup_lines();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cv::fuzz::InputReader input(data, size);
    const bool spliced = (input.byte() & 1) != 0;
    std::uint32_t replaced = cv::kWordsPerSector;
    std::string file;
    if (spliced) {
        replaced = (input.byte() | std::uint32_t(input.byte()) << 8) % cv::kWordsPerSector;
        for (std::uint32_t i = 0; i < replaced; ++i) file += g_lines[i];
        file += input.rest();
        for (std::uint32_t i = replaced + 1; i < cv::kWordsPerSector; ++i) file += g_lines[i];
    } else {
        file = input.rest();
    }

    cv::fuzz::OneInput frame;
    cv::fuzz::write_file(cv::kSector0BackupName, reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    cvsim::Rig& rig = cv::fuzz::fresh_rig(RigLayout::kFiberOnly);
    const std::int32_t result = cv::restore_sector0_backup(frame.session());
    require(result == 0 || result == cv::result::kFileError, "restore_sector0_backup gave " + std::to_string(result));
    cv::fuzz::expect_boards_safe("restore_sector0_backup");
    cv::fuzz::expect_flash_unchanged(RigLayout::kFiberOnly, kFiberBoard, "restore_sector0_backup", 0, cv::kSectorSize);
    if (spliced) {
        const std::uint8_t* flash = rig.board(kFiberBoard).flash_data();
        const std::uint8_t* before = cv::fuzz::original_flash(RigLayout::kFiberOnly, kFiberBoard).data();
        require(words_equal(flash, before, 0, replaced), "a word before the replaced line came back changed");
        if (result == 0)
            require(words_equal(flash, before, replaced + 1, cv::kWordsPerSector),
                    "a word after the replaced line came back changed");
    }
    return 0;
}
