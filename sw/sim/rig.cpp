/*
 * Implements the simulated rig: up to four boards whose ports are reached by device numbers 0-3, a
 * dispatcher that fills each reply's status and value fields, and a fault layer that fails
 * transports or forces driver statuses. transact validates and records every block, then calls
 * execute directly or, when slow_ is set, goes through transact_slow, which applies the armed
 * FaultPlan and the trace first. Boards hold the address of the rig's virtual clock, which
 * advance_ms moves. active_rig keeps one lazily built rig per process.
 */
#include "rig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "request_block.h"

namespace cvsim {

using cv::get_u32;
using cv::put_u32;

// ---- RequestRecord ----------------------------------------------------------

std::uint32_t RequestRecord::command() const { return get_u32(header, cv::kOffCommand); }
std::uint32_t RequestRecord::address() const { return get_u32(header, cv::kOffAddress); }
std::uint32_t RequestRecord::address_high() const { return get_u32(header, cv::kOffAddress + 4); }
std::uint32_t RequestRecord::size() const { return get_u32(header, cv::kOffSize); }
std::uint32_t RequestRecord::value() const { return get_u32(header, cv::kOffValue); }
std::uint32_t RequestRecord::signature() const { return get_u32(header, cv::kOffSignature); }
std::uint32_t RequestRecord::data_length() const { return get_u32(header, cv::kOffDataLength); }

// ---- Rig --------------------------------------------------------------------

Rig::Rig() = default;
Rig::~Rig() = default;

int Rig::add_board(const BoardConfig& config, FlashStorage storage, std::string* error) {
    return add_board(config, std::move(storage), ChipStateStorage{}, error);
}

// Checks everything before changing anything, so a refused config leaves the rig as it was;
// returns the new board's index, or -1 with *error set when error is non-null.
int Rig::add_board(const BoardConfig& config, FlashStorage storage, ChipStateStorage chip_state, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return -1;
    };
    if (boards_.size() >= std::size_t(kMaxBoards)) return fail("a rig holds at most 4 boards");
    if (!storage.valid()) return fail("board " + config.name + " has no flash");
    // Seeded with the devices earlier boards hold, so a device number is refused both when another
    // board has it and when this config lists it twice.
    bool taken[kMaxDevices] = {};
    for (int d = 0; d < kMaxDevices; ++d) taken[d] = by_device_[d] != nullptr;
    for (const PortConfig& p : config.ports) {
        if (p.device < 0 || p.device >= kMaxDevices)
            return fail("board " + config.name + ": device number " + std::to_string(p.device) + " is not 0-3");
        if (taken[p.device])
            return fail("board " + config.name + ": device " + std::to_string(p.device) + " is used twice");
        taken[p.device] = true;
    }
    const int index = int(boards_.size());
    // Held by unique_ptr so the Board address each Port stores stays valid as boards_ grows.
    boards_.push_back(std::make_unique<Board>(config, std::move(storage), std::move(chip_state), &virtual_time_us_));
    for (const PortConfig& p : config.ports) {
        auto port = std::make_unique<Port>();
        port->device = p.device;
        port->port_number = p.port_number;
        port->mac = p.mac;
        port->name = p.name;
        port->results = p.results;
        port->board = boards_.back().get();
        port->board_index = index;
        by_device_[p.device] = port.get();
        ports_.push_back(std::move(port));
    }
    return index;
}

std::vector<int> Rig::device_numbers() const {
    std::vector<int> devices;
    for (int d = 0; d < kMaxDevices; ++d)
        if (by_device_[d]) devices.push_back(d);
    return devices;
}

std::uint32_t Rig::open_device(int device_number) {
    // An unreachable rig, as active_rig builds after a failed load, answers every open with
    // not-ready before the device number is checked.
    if (unreachable_) return kSimErrorNotReady;
    if (device_number < 0 || device_number >= kMaxDevices || by_device_[device_number] == nullptr)
        return kSimErrorFileNotFound;
    ++open_counts_[device_number];
    return 0;
}

// Virtual time is kept in microseconds: advance_ms(250) adds 250000.
void Rig::advance_ms(std::uint32_t ms) { virtual_time_us_ += std::uint64_t(ms) * 1000; }

std::uint32_t Rig::transact(int device_number, const void* request, void* reply, std::uint32_t length) {
    // Every call is counted, rejected ones too; a rejection returns a system error without
    // touching the reply or the per-command counts.
    ++request_count_;
    Port* port = (device_number >= 0 && device_number < kMaxDevices) ? by_device_[device_number] : nullptr;
    if (port == nullptr) {
        ++rejected_count_;
        return kSimErrorInvalidHandle;
    }
    if (request == nullptr || reply == nullptr || (length != cv::kLongBlockSize && length != cv::kShortBlockSize)) {
        ++rejected_count_;
        return kSimErrorInvalidParameter;
    }
    const auto* in = static_cast<const std::uint8_t*>(request);
    if (get_u32(in, cv::kOffSignature) != cv::kBlockSignature) {
        ++rejected_count_;
        return kSimErrorInvalidParameter;
    }
    const std::uint32_t command = get_u32(in, cv::kOffCommand);
    // Commands from 127 up share the last slot, so command 200 is counted and recorded in slot 127
    // with every other large command.
    const std::uint32_t slot = command < 127 ? command : 127;
    ++command_counts_[slot];
    RequestRecord& record = last_by_command_[slot];
    record.device = device_number;
    record.length = length;
    // The header is kept as it arrived, before a reply that may share its buffer is written over
    // it.
    std::memcpy(record.header, in, cv::kHeaderSize);
    last_slot_ = slot;
    auto* out = static_cast<std::uint8_t*>(reply);
    // slow_ routes the request through the fault plan and the trace; otherwise it goes straight to
    // execute.
    if (slow_) return transact_slow(*port, in, out, command, length);
    return execute(*port, in, out, command, length);
}

// Performs one well-formed request. Touches the data area only for 99.
std::uint32_t Rig::execute(Port& port, const std::uint8_t* in, std::uint8_t* out, std::uint32_t command,
                           std::uint32_t length) {
    // The reply starts as a copy of the request header; when both are one buffer (write-type
    // requests) it already is. execute always returns 0: outcomes go in the status field.
    if (out != in) std::memcpy(out, in, cv::kHeaderSize);
    Board& board = *port.board;
    switch (command) {
        case cv::kCmdReadFlashWord: {
            const std::uint32_t address = get_u32(in, cv::kOffAddress);
            // An address past the flash gets an all-ones status and value instead of a read.
            if (address >= kFlashSize) {
                put_u32(out, cv::kOffStatus, 0xFFFFFFFFu);
                put_u32(out, cv::kOffValue, 0xFFFFFFFFu);
                return 0;
            }
            put_u32(out, cv::kOffValue, board.read_flash_word(address));
            put_u32(out, cv::kOffStatus, 0);
            return 0;
        }
        case cv::kCmdWriteFlashWord: {
            const std::uint32_t address = get_u32(in, cv::kOffAddress);
            if (address >= kFlashSize) {
                put_u32(out, cv::kOffStatus, 0xFFFFFFFFu);
                return 0;
            }
            board.write_flash_word(address, get_u32(in, cv::kOffValue));
            put_u32(out, cv::kOffStatus, 0);
            return 0;
        }
        case cv::kCmdReadRegister:
            put_u32(out, cv::kOffValue, board.read_register(get_u32(in, cv::kOffAddress)));
            put_u32(out, cv::kOffStatus, 0);
            return 0;
        case cv::kCmdWriteRegister:
            board.write_register(get_u32(in, cv::kOffAddress), get_u32(in, cv::kOffValue));
            put_u32(out, cv::kOffStatus, 0);
            return 0;
        case cv::kCmdQueryPortNumber:
            put_u32(out, cv::kOffValue, port.port_number);
            put_u32(out, cv::kOffStatus, 0);
            return 0;
        case cv::kCmdQueryAdapterInfo: {
            // Both the data length the request declares and the block length must hold the whole
            // record; otherwise the status reports a buffer too small and the data area is left
            // alone.
            if (get_u32(in, cv::kOffDataLength) < cv::kAdapterInfoSize || length < cv::kHeaderSize + cv::kAdapterInfoSize) {
                put_u32(out, cv::kOffStatus, kSimStatusBufferTooSmall);
                return 0;
            }
            std::uint8_t* record = out + cv::kOffData;
            // Zeroed first, so bytes after a name shorter than 255 stay zero; byte 6 keeps only
            // the low byte of the board type.
            std::memset(record, 0, cv::kAdapterInfoSize);
            put_u32(record, 0, cv::kAdapterInfoSize);
            record[4] = port.port_number;
            record[5] = std::uint8_t(port.board_index);
            record[6] = std::uint8_t(board.config().board_type);
            record[7] = std::uint8_t(port.device);
            const std::size_t n = std::min<std::size_t>(port.name.size(), 255);
            std::memcpy(record + cv::kAdapterNameOffset, port.name.data(), n);
            put_u32(out, cv::kOffStatus, 0);
            return 0;
        }
        case cv::kCmdQueryMacAddress:
            // The six MAC bytes open the value field and the next two are zeroed, eight bytes in
            // all.
            std::memcpy(out + cv::kOffValue, port.mac.bytes, 6);
            out[cv::kOffValue + 6] = 0;
            out[cv::kOffValue + 7] = 0;
            put_u32(out, cv::kOffStatus, 0);
            return 0;
        default:
            if (is_test_id(command)) {
                put_u32(out, cv::kOffStatus, std::uint32_t(port.result(command)));
                return 0;
            }
            // Unknown command: the driver refuses it.
            put_u32(out, cv::kOffStatus, 0xFFFFFFFFu);
            return 0;
    }
}

// Each match counts in seen; the first skip matches pass, then the rule fires on at most times
// matches unless times is kForever. With skip 2 and times 1, matches 1 and 2 pass, match 3 fires
// and later ones pass.
static bool rule_fires(RequestRule& rule) {
    ++rule.seen;
    if (rule.seen <= rule.skip) return false;
    if (rule.times != kForever && rule.hits >= rule.times) return false;
    ++rule.hits;
    return true;
}

std::uint32_t Rig::transact_slow(Port& port, const std::uint8_t* in, std::uint8_t* out, std::uint32_t command,
                                 std::uint32_t length) {
    const std::uint32_t address = get_u32(in, cv::kOffAddress);
    const std::uint32_t value_in = get_u32(in, cv::kOffValue);
    std::uint32_t result = 0;
    bool done = false;
    if (armed_) {
        // Counts only well-formed requests reaching this path after arm, since transact rejects
        // the rest earlier.
        ++since_arm_;
        const std::uint64_t at = plan_.transport_fail_at;
        // A transport_fail_at of 0 turns the window off; with at 5 and count 2 the fifth and sixth
        // requests since arm fail with transport_fail_error, the reply untouched.
        if (at != 0 && since_arm_ >= at &&
            (plan_.transport_fail_count == kForever || since_arm_ - at < plan_.transport_fail_count)) {
            result = plan_.transport_fail_error;
            done = true;
        }
        // The first source to fire wins: the window, then transport rules, then driver-status
        // rules. A rule's seen moves only for requests that reach it, so a rule behind one that
        // fired never sees that request.
        for (std::size_t i = 0; !done && i < plan_.transport_failures.size(); ++i) {
            RequestRule& rule = plan_.transport_failures[i];
            if (rule.matches(command, address, port.device) && rule_fires(rule)) {
                result = rule.code;
                done = true;
            }
        }
        for (std::size_t i = 0; !done && i < plan_.driver_statuses.size(); ++i) {
            RequestRule& rule = plan_.driver_statuses[i];
            if (!rule.matches(command, address, port.device) || !rule_fires(rule)) continue;
            // perform runs the request and then replaces its status; otherwise nothing runs and
            // non-write commands get all-ones in the eight bytes from the value field.
            if (rule.perform) {
                result = execute(port, in, out, command, length);
            } else {
                if (out != in) std::memcpy(out, in, cv::kHeaderSize);
                if (!cv::is_write_type(command)) std::memset(out + cv::kOffValue, 0xFF, 8);
            }
            put_u32(out, cv::kOffStatus, rule.code);
            done = true;
        }
    }
    if (!done) result = execute(port, in, out, command, length);
    if (tracing_) {
        if (trace_.size() < trace_limit_) {
            TraceEntry entry{port.device, command, address, value_in, 0, 0, result};
            // Status and value out are read only after a successful transport call; past
            // trace_limit_ entries a request is only counted as dropped.
            if (result == 0) {
                entry.status = get_u32(out, cv::kOffStatus);
                entry.value_out = get_u32(out, cv::kOffValue);
            }
            trace_.push_back(entry);
        } else {
            ++trace_dropped_;
        }
    }
    return result;
}

void Rig::set_trace(bool on, std::size_t limit) {
    tracing_ = on;
    trace_limit_ = limit;
    update_slow_flag();
}

void Rig::arm(const FaultPlan& plan) {
    // Disarming first clears the previous plan's board faults; rule counters and since_arm_
    // restart, so a reused plan behaves as a new one. A plan.board below 0 gives every board the
    // board faults, otherwise only that index.
    disarm();
    plan_ = plan;
    for (RequestRule& rule : plan_.transport_failures) rule.seen = rule.hits = 0;
    for (RequestRule& rule : plan_.driver_statuses) rule.seen = rule.hits = 0;
    since_arm_ = 0;
    for (int b = 0; b < board_count(); ++b)
        if (plan.board < 0 || plan.board == b) boards_[std::size_t(b)]->arm_faults(plan.board_faults);
    armed_ = true;
    update_slow_flag();
}

void Rig::disarm() {
    for (auto& board : boards_) board->clear_faults();
    armed_ = false;
    update_slow_flag();
}

// The trace, the virtual clock and the plan's counters are left as they are.
void Rig::reset_counters() {
    request_count_ = 0;
    rejected_count_ = 0;
    command_counts_.fill(0);
    open_counts_.fill(0);
    for (auto& board : boards_) board->reset_counters();
}

// ---- the process's rig --------------------------------------------------------

namespace {
std::unique_ptr<Rig> g_active_rig;
}

Rig& active_rig() {
    // Built on first call and kept. A non-empty CV_NIC_SIM names a directory to load; if that
    // fails the reason goes to stderr and an empty unreachable rig is used instead of the default,
    // so every open reports not-ready.
    if (!g_active_rig) {
        const char* directory = std::getenv("CV_NIC_SIM");
        if (directory != nullptr && directory[0] != '\0') {
            std::string error;
            g_active_rig = load_rig(directory, &error);
            if (!g_active_rig) {
                std::fprintf(stderr, "CV_NIC_SIM: %s\n", error.c_str());
                g_active_rig = std::make_unique<Rig>();
                g_active_rig->set_unreachable();
            }
        } else {
            g_active_rig = make_default_rig();
        }
    }
    return *g_active_rig;
}

// Passing nullptr makes the next active_rig build a rig again from the environment.
void set_active_rig_for_tests(std::unique_ptr<Rig> rig) { g_active_rig = std::move(rig); }

// ---- making rigs ----------------------------------------------------------------

ImageConfig image_config_for(const BoardConfig& board) {
    ImageConfig image = board.image;
    image.board_type = board.board_type;
    // MACs come from the ports only when the image lists none, each at its port number's index,
    // numbers 128 and up skipped: ports 0 and 2 give three slots, slot 1 left default.
    if (image.macs.empty()) {
        for (const PortConfig& p : board.ports) {
            if (p.port_number >= 128) continue;
            if (image.macs.size() <= p.port_number) image.macs.resize(std::size_t(p.port_number) + 1);
            image.macs[p.port_number] = p.mac;
        }
    }
    return image;
}

// The first board add_board refuses ends the build: the partial rig is dropped and nullptr
// returned with *error as add_board set it.
std::unique_ptr<Rig> make_rig(const RigConfig& config, std::string* error) {
    auto rig = std::make_unique<Rig>();
    for (const BoardConfig& board : config.boards) {
        const std::vector<std::uint8_t> image = build_image(image_config_for(board));
        if (rig->add_board(board, FlashStorage::in_memory(image.data()), error) < 0) return nullptr;
    }
    return rig;
}

std::unique_ptr<Rig> make_default_rig() {
    // The images are built once per process and copied into each new rig.
    static const RigConfig config = default_rig_config();
    static const std::vector<std::vector<std::uint8_t>> images = [] {
        std::vector<std::vector<std::uint8_t>> built;
        for (const BoardConfig& board : config.boards) built.push_back(build_image(image_config_for(board)));
        return built;
    }();
    auto rig = std::make_unique<Rig>();
    for (std::size_t b = 0; b < config.boards.size(); ++b) {
        std::string error;
        // A refusal of the built-in configuration is fatal: the reason is printed and the process
        // aborts.
        if (rig->add_board(config.boards[b], FlashStorage::in_memory(images[b].data()), &error) < 0) {
            std::fprintf(stderr, "default rig: %s\n", error.c_str());
            std::abort();
        }
    }
    return rig;
}

static PortConfig make_port(int device, std::uint8_t port_number, const char* mac, const char* name) {
    PortConfig port;
    port.device = device;
    port.port_number = port_number;
    parse_mac(mac, &port.mac);
    port.name = name;
    return port;
}

// Two boards: one with a single port on device 0, one with ports on devices 1 and 2 as port
// numbers 0 and 1; device 3 stays free, so opening it reports file not found.
RigConfig default_rig_config() {
    RigConfig rig;

    BoardConfig fiber;
    fiber.name = "fiber";
    fiber.board_type = 11;
    fiber.flash_file = "fiber.flash";
    fiber.core_hz = 500000000;
    fiber.chip_revision = 3;  // B0
    fiber.mem_divider = 0;    // 25 MHz x 16 / 2 = 200 MHz
    fiber.running_firmware = {3, 4, 120};
    fiber.temperature = 47;
    fiber.image.serial = "MX7A0001";
    fiber.image.firmware = Version{3, 4, 120};
    fiber.image.boot_rom = Version{1, 2, 7};
    fiber.ports.push_back(make_port(0, 0, "00:0C:D7:00:10:01", "Corvel 10G Fiber Network Adapter"));
    rig.boards.push_back(fiber);

    BoardConfig twin;
    twin.name = "twin";
    twin.board_type = 12;
    twin.flash_file = "twin.flash";
    twin.core_hz = 400000000;
    twin.chip_revision = 2;  // A2 with the record's revision qualifier 3
    twin.mem_divider = 4;    // 25 MHz x 12 / 2 = 150 MHz
    twin.running_firmware = {3, 2, 87};
    twin.temperature = 52;
    twin.image.serial = "MT8B0002";
    twin.image.firmware = Version{3, 2, 87};
    twin.image.boot_rom = Version{1, 1, 3};
    twin.image.ddr_code = 6;  // 128 MB
    twin.image.qdr_code = 1;  // 4 MB
    twin.ports.push_back(make_port(1, 0, "00:0C:D7:00:20:01", "Corvel Twin 1G Network Adapter"));
    twin.ports.push_back(make_port(2, 1, "00:0C:D7:00:20:02", "Corvel Twin 1G Network Adapter #2"));
    rig.boards.push_back(twin);

    return rig;
}

}  // namespace cvsim
