/*
 * Supports the boot-ROM and MAC tests with file helpers on the working directory, repeatable
 * sample bytes, the progress text a phase should print, a scripted console, and BootMacTest hooks
 * that arm faults at a chosen moment of a flow. The scripted console reads from file-level state
 * that script_console resets and scripted_read consumes. SetUp installs the console after the base
 * fixture's setup, and TearDown removes it before the base teardown. The fault helpers install
 * write and read hooks that watch the ROM controller's address and instruction registers, keeping
 * their state in shared_ptr objects the hook lambdas capture.
 */
#include "bootrom_mac_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "adapter_selection.h"
#include "console_input.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "rom_controller.h"
#include "user_sector_areas.h"
#include "user_sector_journal.h"
#include "session.h"

namespace cv::bmtest {
namespace {

// One script for the whole process: the typed text, the read position and the count of discard
// calls, all reset by script_console.
std::string g_typed;
std::size_t g_next = 0;
int g_discards = 0;

// Bytes are widened through unsigned char so a byte of 0x80 or more never turns negative. Once the
// text is used up, every read returns kConsoleEndOfInput.
int scripted_read() { return g_next < g_typed.size() ? static_cast<unsigned char>(g_typed[g_next++]) : kConsoleEndOfInput; }
void scripted_discard() { ++g_discards; }

const ConsoleInputOps kScriptedConsole = {
    .name = "scripted",
    .read_char = scripted_read,
    .discard_pending = scripted_discard,
};

constexpr std::uint32_t kMacSlotsOffset = 0x418;
constexpr std::uint32_t kMacSlotsSize = 0x400;
constexpr std::uint32_t kSerialOffset = 0x81C;
constexpr std::uint32_t kSerialSize = 32;
constexpr std::uint8_t kProtectBits = 0x1C;
constexpr std::uint8_t kTopSectorsProtected = 0x08;

std::vector<std::uint8_t> bytes_at(const cvsim::Board& board, std::uint32_t address, std::uint32_t size) {
    const std::uint8_t* data = board.flash_data() + address;
    return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace

// A file that cannot be opened reads as an empty vector.
std::vector<std::uint8_t> read_file(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const std::string& name, const std::string& text) {
    write_file(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool file_exists(const std::string& name) { return std::filesystem::exists(name); }

std::vector<std::string> list_journals(Session& session) { return list_user_sector_journals(session); }

std::vector<std::uint8_t> sample_bytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    // The seed is scrambled by one multiply, then each byte takes the top byte of a linear
    // congruential step, so the same seed always gives the same bytes.
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = std::uint8_t(state >> 24);
    }
    return bytes;
}

// last_shown carries over between phases: a percent equal to the one already shown prints nothing,
// so a phase whose first report matches the previous final percent starts silently. Each shown
// percent is three zero-padded digits; 7 prints "\r 007% ".
std::string phase_text(int& last_shown, const std::vector<int>& reports, int final) {
    std::string text;
    auto report = [&](int percent) {
        if (percent == last_shown) return;
        char line[16];
        std::snprintf(line, sizeof line, "\r %3.3d%% ", percent);
        text += line;
        last_shown = percent;
    };
    for (int percent : reports) report(percent);
    report(final);
    return text + " - DONE\n";
}

// Floor of 100 i / count for each i below count: count 4 gives 0, 25, 50 and 75, with the 100
// coming from the phase's final report.
std::vector<int> step_reports(int count) {
    std::vector<int> reports;
    for (int i = 0; i < count; ++i) reports.push_back(100 * i / count);
    return reports;
}

void script_console(const std::string& typed) {
    g_typed = typed;
    g_next = 0;
    g_discards = 0;
}

int console_discards() { return g_discards; }

// Lock rounds after an erase times the attempts per round.
const std::uint64_t BootMacTest::kWholeWait = std::uint64_t(kLockRoundsAfterErase) * kFlashLockAttempts;

void BootMacTest::SetUp() {
    FlashTest::SetUp();
    script_console("");
    set_console_input_for_tests(&kScriptedConsole);
}

void BootMacTest::TearDown() {
    set_console_input_for_tests(nullptr);
    FlashTest::TearDown();
}

BoardData BootMacTest::board_data(const cvsim::Board& board) {
    return {
        bytes_at(board, kUserAreaAddress + kSerialOffset, kSerialSize),
        bytes_at(board, kUserAreaAddress + kMacSlotsOffset, kMacSlotsSize),
        bytes_at(board, kVpdAddress, kVpdSize),
        bytes_at(board, kReservedAddress, kReservedSize),
        bytes_at(board, kBoardInfoAddress, kBoardInfoSize),
    };
}

void BootMacTest::expect_flash_safe(cvsim::Board& board) {
    EXPECT_FALSE(board.flash_lock.held_by_host) << "flash lock still held";
    EXPECT_EQ(board.flash().status() & kProtectBits, kTopSectorsProtected) << "flash not protected again";
    EXPECT_TRUE(board.all_cores_online());
}

void BootMacTest::hang_next_erase_of(int sector) {
    // The first write of the ROM address register that falls in sector arms one hanging erase; the
    // shared flag keeps later erases of that sector normal.
    auto armed = std::make_shared<bool>(false);
    // The erase's address reaches the controller before its instruction.
    set_write_hook([this, sector, armed](std::uint32_t address, std::uint32_t value) {
        if (*armed || address != kRomAddressRegister || value / kSectorSize != std::uint32_t(sector)) return;
        *armed = true;
        cvsim::FaultPlan plan;
        plan.board_faults.sector_erase_hangs = 1;
        arm(plan);
    });
}

std::string BootMacTest::journal_of_device(int device) {
    EXPECT_EQ(select_adapter(session_, device), 0);
    UserSectorBuffers areas;
    std::string name;
    EXPECT_EQ(read_user_sector_areas(session_, areas), 0);
    EXPECT_EQ(write_user_sector_journal(session_, areas, name), 0);
    EXPECT_EQ(select_adapter(session_, 0), 0);
    return name;
}

// The write hook keeps the last address written and marks the state erased once a sector-erase
// instruction goes out for an address in the user sector. From then on, the read hook lets the
// first grants lock-acquire reads through untouched. It then answers refusals of them with 0,
// counting down unless refusals is kForever. After that, reads pass through again.
void BootMacTest::take_lock_after_user_sector_erase(int grants, std::uint64_t refusals) {
    struct State {
        std::uint32_t address = 0;
        bool erased = false;
        int grants = 0;
        std::uint64_t refusals = 0;
    };
    auto state = std::make_shared<State>();
    state->grants = grants;
    state->refusals = refusals;
    set_write_hook([state](std::uint32_t address, std::uint32_t value) {
        if (address == kRomAddressRegister) state->address = value;
        if (address == kRomInstructionRegister && value == kFlashSectorErase &&
            state->address / kSectorSize == std::uint32_t(kUserSector))
            state->erased = true;
    });
    set_read_hook([state](std::uint32_t address, std::uint32_t& value) {
        if (address != kFlashLockAcquireRegister || !state->erased) return false;
        // The erase's own release comes first; grants are counted after it.
        if (state->grants > 0) {
            --state->grants;
            return false;
        }
        if (state->refusals == 0) return false;
        if (state->refusals != kForever) --state->refusals;
        // Returning true makes the hooked read give value, here 0, in place of the register's own.
        value = 0;
        return true;
    });
}

}  // namespace cv::bmtest
