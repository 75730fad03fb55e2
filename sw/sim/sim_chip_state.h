// The state of a board's chips that outlives a host program: the flash
// chip's status register, the flash and sensor semaphores with their owner
// tags, and the processor cores. On a rig directory it lives in a small
// file beside the board's flash file, mapped into every program that loads
// the rig (sim_mapped_file.h), so that all of them see one chip; the
// built-in rig keeps it in process memory.
//
// Two events come from outside the tools:
//   - The host program ends or is killed (a power cut of the host): the
//     chip state stays exactly as it was. Protection bits, a write-enable
//     latch, a lock held with the dead program's owner tag, halted cores:
//     the next program finds them all. A lock left held stays held until
//     someone reads its release register.
//   - The board is power-cycled (Board::power_cycle): the volatile state
//     goes back to its power-on values (latch and busy time cleared, both
//     semaphores free with owner 0, every core online with its power-on
//     control value); the status register's stored bits 2-7 (block
//     protection and SRWD) are non-volatile on the chip and stay.
//
// The layout is fixed (the Windows and Linux tools map the same file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "sim_layout.h"
#include "sim_mapped_file.h"

namespace cvsim {

struct FlashStatusState {
    std::uint8_t status = 0;          // bits 2-7 as written (non-volatile); bits 0-1 are kept below
    bool write_enable_latch = false;  // volatile
    std::uint8_t unused[2] = {};
    std::uint32_t busy_polls = 0;     // volatile: read-status polls that still show busy
};

struct SemaphoreState {
    bool held_by_host = false;  // held by a program on this side of the driver
    std::uint8_t unused[3] = {};
    std::uint32_t owner_tag = 0;  // last value written to the owner register
};

struct CoreState {
    bool online = true;
    std::uint8_t unused[3] = {};
    std::uint32_t control = 0x00000001;  // value of the control register
    std::uint32_t halt = 0;              // last value written to the halt register
};

inline constexpr char kChipStateMagic[8] = {'C', 'V', 'C', 'H', 'I', 'P', 'S', 'T'};
inline constexpr std::uint32_t kChipStateLayout = 1;

struct ChipState {
    char magic[8] = {'C', 'V', 'C', 'H', 'I', 'P', 'S', 'T'};
    std::uint32_t layout = kChipStateLayout;
    std::uint32_t size = 0;  // sizeof(ChipState), set by chip_state_at_power_on
    FlashStatusState flash;
    SemaphoreState flash_lock;
    SemaphoreState sensor_lock;
    CoreState cores[kCoreCount];
};
static_assert(std::is_trivially_copyable_v<ChipState>);
static_assert(sizeof(ChipState) == 88, "the chip-state file layout changed");

// The power-on state with `status` in the status register's stored bits.
ChipState chip_state_at_power_on(std::uint8_t status);

// True when `bytes` (sizeof(ChipState) of them) hold a chip state this
// simulator wrote; else false with the reason in *error.
bool chip_state_is_valid(const void* bytes, std::string* error);

class ChipStateStorage {
public:
    ChipStateStorage() = default;
    ChipStateStorage(ChipStateStorage&& other) noexcept;
    ChipStateStorage& operator=(ChipStateStorage&& other) noexcept;
    ChipStateStorage(const ChipStateStorage&) = delete;
    ChipStateStorage& operator=(const ChipStateStorage&) = delete;

    // A state of this program alone, starting as `initial`.
    static ChipStateStorage in_memory(const ChipState& initial);
    // Maps the chip-state file at `path`, shared with every program that
    // maps it; a file that does not exist yet is created holding `initial`
    // first. On failure returns an empty storage and sets *error.
    static ChipStateStorage open_file(const std::string& path, const ChipState& initial, std::string* error);

    ChipState* state() { return state_; }
    const ChipState* state() const { return state_; }
    bool valid() const { return state_ != nullptr; }
    bool mapped() const { return file_.valid(); }
    const std::string& path() const { return file_.path(); }

private:
    ChipState* state_ = nullptr;
    std::unique_ptr<ChipState> owned_;
    MappedFile file_;
};

// Writes a chip-state file holding `state` (new or overwritten).
bool write_chip_state_file(const std::string& path, const ChipState& state, std::string* error);

}  // namespace cvsim
