// Fixture of the boot-ROM and MAC tests: the flash tests' rig, working
// directory, output capture and Session, plus a scripted console, snapshots of the board's own data, and checks
// that a flow left the flash safe.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flash_test_support.h"
#include "interceptor_transport.h"
#include "rig.h"
#include "session.h"

namespace cv::bmtest {

using flashtest::capture;
using flashtest::Output;

std::vector<std::uint8_t> read_file(const std::string& name);
void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes);
void write_text(const std::string& name, const std::string& text);
bool file_exists(const std::string& name);
// The sector 62 journals in `session`'s folder.
std::vector<std::string> list_journals(Session& session);

// Deterministic bytes that look like code.
std::vector<std::uint8_t> sample_bytes(std::size_t size, std::uint32_t seed);

// What one counted phase prints when it reports `reports` in order and ends
// with `final`; `last_shown` is the percent shown before and after.
std::string phase_text(int& last_shown, const std::vector<int>& reports, int final);
// The reports of a phase of `count` equal steps: floor(100 i / count).
std::vector<int> step_reports(int count);

// The console answers with `typed`, then end of input.
void script_console(const std::string& typed);
int console_discards();

// The data a flash rewrite must never lose.
struct BoardData {
    std::vector<std::uint8_t> serial;
    std::vector<std::uint8_t> mac_slots;
    std::vector<std::uint8_t> vpd;
    std::vector<std::uint8_t> reserved;
    std::vector<std::uint8_t> board_info;
    friend bool operator==(const BoardData&, const BoardData&) = default;
};

class BootMacTest : public flashtest::FlashTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static BoardData board_data(const cvsim::Board& board);
    // Lock released, sectors 62 and 63 protected again, cores online.
    static void expect_flash_safe(cvsim::Board& board);
    // Once sector 62 has been erased, another agent takes the flash lock
    // after `grants` more acquires and keeps it for `refusals` acquire reads
    // (kForever: for good).
    void take_lock_after_user_sector_erase(int grants, std::uint64_t refusals = kForever);
    static constexpr std::uint64_t kForever = ~std::uint64_t{0};
    // The next erase of `sector` never completes and erases nothing.
    void hang_next_erase_of(int sector);
    // Writes a journal of `device`'s sector 62 as it is now (through that
    // device, device 0 selected again after); its name.
    std::string journal_of_device(int device);
    // Refusals that outlast the flows' whole wait for the lock after an
    // erase; the agent lets go just after, so the flash can be protected again.
    static const std::uint64_t kWholeWait;

    std::vector<std::uint8_t> whole_flash() { return flash_bytes(0, 0x400000); }
};

}  // namespace cv::bmtest
