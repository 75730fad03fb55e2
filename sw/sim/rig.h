// The simulated adapter rig: up to four devices (device numbers 0-3, gaps
// allowed), each a port of a board; the ports of one board share its flash
// and register file (sim_board.h). The simulated transport of the tools
// calls open_device / transact / advance_ms on the process's active rig.
//
// transact() honours the driver's request block byte for byte:
// signature 45 51 54 00 at offset 32 and a length of 2088 or 552, else 87;
// read-type replies (1, 50, test ids, 21, 99, 101) go to `reply`, write-type
// replies (2, 51) to the block sent; status at 20, value at 24. The flash
// word path allocates nothing, looks nothing up and costs a few
// nanoseconds; with no fault plan armed and no trace on, the fault machinery
// is one untaken branch.
//
// Not thread-safe: one thread at a time, as the tools issue requests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim_board.h"
#include "sim_faults.h"
#include "sim_layout.h"
#include "sim_rig_config.h"

namespace cvsim {

// System error codes transact returns besides those of a fault plan.
inline constexpr std::uint32_t kSimErrorFileNotFound = 2;       // open: no such device
inline constexpr std::uint32_t kSimErrorInvalidHandle = 6;      // transact on a device that is not there
inline constexpr std::uint32_t kSimErrorInvalidParameter = 87;  // bad length or signature
inline constexpr std::uint32_t kSimErrorNotReady = 21;          // open: the rig could not be loaded
// Driver status of a query_adapter_info whose data length is below 264.
inline constexpr std::uint32_t kSimStatusBufferTooSmall = 122;

// A port of a board, as the driver sees one device.
class Port {
public:
    int device = 0;
    std::uint8_t port_number = 0;
    MacAddress mac;
    std::string name;  // at most 255 characters reach the reply
    std::array<std::int32_t, 8> results{};  // test id 8 + i
    Board* board = nullptr;
    int board_index = 0;

    void set_result(std::uint32_t test_id, std::int32_t code) {
        if (test_id >= 8 && test_id <= 15) results[test_id - 8] = code;
    }
    std::int32_t result(std::uint32_t test_id) const {
        return test_id >= 8 && test_id <= 15 ? results[test_id - 8] : 0;
    }
};

// What the rig keeps of one request (header only: the data area is never read).
struct RequestRecord {
    int device = -1;
    std::uint32_t length = 0;
    std::uint8_t header[40] = {};
    std::uint32_t command() const;
    std::uint32_t address() const;      // low 32 bits
    std::uint32_t address_high() const; // high 32 bits (sign extension)
    std::uint32_t size() const;
    std::uint32_t value() const;        // bytes 24-27 as sent
    std::uint32_t signature() const;
    std::uint32_t data_length() const;
};

// One traced request (Rig::set_trace(true)).
struct TraceEntry {
    int device;
    std::uint32_t command;
    std::uint32_t address;
    std::uint32_t value_in;   // bytes 24-27 of the request
    std::uint32_t status;     // status of the reply (when result == 0)
    std::uint32_t value_out;  // bytes 24-27 of the reply (when result == 0)
    std::uint32_t result;     // transact's return value
};

class Rig {
public:
    Rig();
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // ---- required interface (the simulated transport) ----
    std::uint32_t open_device(int device_number);  // 0, or 2 when absent / out of 0-3
    std::uint32_t transact(int device_number, const void* request, void* reply, std::uint32_t length);
    void advance_ms(std::uint32_t ms);

    // ---- building ----
    // Adds a board whose flash is `storage` (4 MiB) and its ports. Returns
    // the board index, or -1 with *error (too many boards, device number out
    // of range or taken, bad storage). Its chip state is `chip_state` (a
    // rig file's, as earlier programs left it), or without one this
    // program's own at power-on.
    int add_board(const BoardConfig& config, FlashStorage storage, std::string* error);
    int add_board(const BoardConfig& config, FlashStorage storage, ChipStateStorage chip_state, std::string* error);

    // ---- inspection ----
    int board_count() const { return int(boards_.size()); }
    Board& board(int index) { return *boards_.at(std::size_t(index)); }
    const Board& board(int index) const { return *boards_.at(std::size_t(index)); }
    Port* port(int device_number) {
        return device_number >= 0 && device_number < kMaxDevices ? by_device_[device_number] : nullptr;
    }
    Board* board_of_device(int device_number) {
        Port* p = port(device_number);
        return p ? p->board : nullptr;
    }
    std::vector<int> device_numbers() const;
    std::string directory() const { return directory_; }
    void set_directory(const std::string& directory) { directory_ = directory; }
    // A rig that could not be loaded: every open fails with
    // kSimErrorNotReady, as a driver that cannot be reached.
    void set_unreachable() { unreachable_ = true; }

    // Virtual clock.
    std::uint64_t virtual_time_us() const { return virtual_time_us_; }
    void advance_us(std::uint64_t us) { virtual_time_us_ += us; }

    // Counters: every transact call, per command (well-formed blocks only;
    // commands of 127 and above share the last counter), opens per device.
    std::uint64_t request_count() const { return request_count_; }
    std::uint64_t command_count(std::uint32_t command) const { return command_counts_[command < 127 ? command : 127]; }
    std::uint64_t open_count(int device_number) const {
        return device_number >= 0 && device_number < kMaxDevices ? open_counts_[device_number] : 0;
    }
    std::uint64_t rejected_count() const { return rejected_count_; }  // bad length / signature / device
    void reset_counters();  // rig and board counters

    // The last well-formed request, and the last one of a command (< 127).
    const RequestRecord& last_request() const { return last_by_command_[last_slot_]; }
    const RequestRecord& last_request(std::uint32_t command) const {
        return last_by_command_[command < 127 ? command : 127];
    }

    // Trace of every well-formed request (off by default; at most
    // trace_limit entries are kept, later ones are dropped and counted).
    void set_trace(bool on, std::size_t limit = 1000000);
    const std::vector<TraceEntry>& trace() const { return trace_; }
    std::uint64_t trace_dropped() const { return trace_dropped_; }
    void clear_trace() {
        trace_.clear();
        trace_dropped_ = 0;
    }

    // ---- events from outside the tools ----
    // A power cycle of one board (sim_chip_state.h): what every program
    // using the rig sees at once. A power cut of the host program needs
    // nothing here: the program ends and the chip state stays as it was.
    void power_cycle_board(int index) { board(index).power_cycle(); }
    void power_cycle_all_boards() {
        for (auto& b : boards_) b->power_cycle();
    }

    // ---- faults ----
    // Arms a plan: request rules and the transport-failure count start now;
    // board faults go to the plan's board (or all). Replaces a plan armed before.
    void arm(const FaultPlan& plan);
    // Removes the plan and every board fault (locks held by others are let go).
    void disarm();
    bool armed() const { return armed_; }
    const FaultPlan& plan() const { return plan_; }  // with hit counts
    std::uint64_t requests_since_arm() const { return since_arm_; }

private:
    std::uint32_t execute(Port& port, const std::uint8_t* in, std::uint8_t* out, std::uint32_t command,
                          std::uint32_t length);
    std::uint32_t transact_slow(Port& port, const std::uint8_t* in, std::uint8_t* out, std::uint32_t command,
                                std::uint32_t length);
    void update_slow_flag() { slow_ = armed_ || tracing_; }

    std::vector<std::unique_ptr<Board>> boards_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::array<Port*, kMaxDevices> by_device_{};
    std::uint64_t virtual_time_us_ = 0;
    std::string directory_;
    bool unreachable_ = false;

    std::uint64_t request_count_ = 0;
    std::uint64_t rejected_count_ = 0;
    std::array<std::uint64_t, 128> command_counts_{};
    std::array<std::uint64_t, kMaxDevices> open_counts_{};
    std::array<RequestRecord, 128> last_by_command_{};
    std::uint32_t last_slot_ = 127;

    bool slow_ = false;
    bool armed_ = false;
    bool tracing_ = false;
    std::size_t trace_limit_ = 0;
    std::vector<TraceEntry> trace_;
    std::uint64_t trace_dropped_ = 0;
    FaultPlan plan_;
    std::uint64_t since_arm_ = 0;
};

// ---- the process's rig ----
// On first use: the rig directory named by the environment variable
// CV_NIC_SIM, else the built-in default rig (in memory, fresh each process).
// A CV_NIC_SIM rig that cannot be loaded gives an empty rig (no device
// opens) after one line on standard error.
Rig& active_rig();
// Replaces the active rig; nullptr: the next active_rig() loads again.
void set_active_rig_for_tests(std::unique_ptr<Rig> rig);

// ---- making rigs ----
std::unique_ptr<Rig> make_default_rig();
// A rig from a config, every flash in memory and built from the board's ImageConfig.
std::unique_ptr<Rig> make_rig(const RigConfig& config, std::string* error);
// A rig directory: rig.txt plus one flash file and one chip-state file per
// board (mapped, shared; a missing chip-state file is created at power-on).
std::unique_ptr<Rig> load_rig(const std::string& directory, std::string* error);

}  // namespace cvsim
