/*
 * Reads what ties sector 62 to a board: the board-information record in flash and the port the
 * driver reports for the current device. When asked, it also adds other devices of the current
 * device's board run whose MAC is a board address and through which the same record reads back;
 * each record read switches the session's current device. tie_mismatch compares a journal's tie
 * with a fresh one and words any difference for the operator.
 */
#include "user_sector_tie.h"

#include <algorithm>
#include <cstdio>

#include "board_run.h"
#include "device_table.h"
#include "flash_read.h"
#include "request_channel.h"
#include "session.h"

namespace cv {
namespace {

// The lowest bit of the first octet marks a group address, and an all-ones address has it set.
constexpr std::uint8_t kGroupBit = 0x01;
constexpr std::int32_t kNoPortNumber = -1;

// `port` is left untouched when the query fails or the MAC is no board address; a negative port
// number from the driver is stored as -1.
bool read_port_of_device(Session& session, int device_number, TiedPort& port) {
    MacAddress mac{};
    if (query_mac_address(session, device_number, mac.data()) != 0 || !is_board_mac(mac)) return false;
    const std::int32_t number = query_port_number(session, device_number);
    port = TiedPort{number < 0 ? kNoPortNumber : number, mac};
    return true;
}

std::int32_t read_board_info(Session& session, BoardInfoRecord& record) {
    std::uint32_t words[kBoardInfoSize / kFlashWordSize] = {};
    if (std::int32_t rc = read_flash(session, kBoardInfoAddress, kBoardInfoSize / kFlashWordSize, words)) return rc;
    // Unpacks the flash words low byte first: for example, byte 5 comes from word 1, bits 8 to 15.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = std::uint8_t(words[i / 4] >> (8 * (i % 4)));
    return 0;
}

// Makes another open device the target of the flash reads for a while.
class ReadsThroughDevice {
public:
    // Saves the current handle and swaps in the slot's handle; the destructor restores it, and
    // copying is deleted so the restore happens once.
    ReadsThroughDevice(Session& session, int device_number) : session_(session), saved_(session.devices.current) {
        session.devices.current = session.devices.slots[device_number];
    }
    ~ReadsThroughDevice() { session_.devices.current = saved_; }
    ReadsThroughDevice(const ReadsThroughDevice&) = delete;
    ReadsThroughDevice& operator=(const ReadsThroughDevice&) = delete;

private:
    Session& session_;
    DeviceHandle saved_;
};

// True when `device` reads `record` as its board-information record: a
// port of the same board reads the same flash.
bool reads_board_info(Session& session, int device, const BoardInfoRecord& record) {
    BoardInfoRecord other{};
    // Built before the read so that the read goes through `device`; the destructor restores the
    // current device only after the comparison is made.
    ReadsThroughDevice through(session, device);
    return read_board_info(session, other) == 0 && other == record;
}

// One past the last device that may be a port of the current device's
// board: its board run, cut to the ports its board type has.
int end_of_board(const BoardRun& run, const BoardInfoRecord& board_info) {
    // A run starting at device 2 with 4 devices, on a board type with 2 ports, gives 2 + min(4, 2)
    // = 4.
    return run.first_device + std::min(run.device_count, board_port_count(record_u32(board_info, kBiBoardType)));
}

// The current device's board's other ports, after `tie.ports.front()`.
void add_other_ports(Session& session, int current_device, BoardTie& tie) {
    const BoardRun run = board_run_of(session, current_device);
    const int end = end_of_board(run, tie.board_info);
    // The tie holds at most kMaxTiedPorts ports, the current one included; a negative first device
    // ends the loop at once.
    for (int device = run.first_device; device >= 0 && device < end && tie.ports.size() < kMaxTiedPorts; ++device) {
        TiedPort other;
        if (device == current_device || !device_is_open(session, device) || !read_port_of_device(session, device, other)) continue;
        if (reads_board_info(session, device, tie.board_info)) tie.ports.push_back(other);
    }
}

std::string ports_text(const std::vector<TiedPort>& ports) {
    std::string text;
    for (const TiedPort& port : ports) text += (text.empty() ? "" : ", ") + mac_text(port.mac);
    return text;
}

}  // namespace

int current_device_number(Session& session) {
    const DeviceTable& table = session.devices;
    if (table.current == kNoHandle) return -1;
    for (int number = 0; number < kDeviceCount; ++number)
        if (table.slots[number] == table.current) return number;
    return -1;
}

bool is_board_mac(const MacAddress& mac) {
    if ((mac[0] & kGroupBit) != 0) return false;
    return std::any_of(mac.begin(), mac.end(), [](std::uint8_t byte) { return byte != 0; });
}

bool read_current_port(Session& session, TiedPort& port) {
    const int device = current_device_number(session);
    return device >= 0 && read_port_of_device(session, device, port);
}

// The tie is reset first. A failed record read returns its code with an empty tie, and a current
// device without a board MAC gives 0 with no ports. Only whether `areas` is null matters here.
std::int32_t read_board_tie(Session& session, const UserSectorBuffers* areas, BoardTie& tie) {
    tie = BoardTie{};
    if (std::int32_t rc = read_board_info(session, tie.board_info)) return rc;
    TiedPort current;
    if (!read_current_port(session, current)) return 0;
    tie.ports.push_back(current);
    if (areas != nullptr) add_other_ports(session, current_device_number(session), tie);
    return 0;
}

std::string tie_mismatch(const BoardTie& journal, const BoardTie& board) {
    if (board.ports.empty()) return "this adapter's driver reports no MAC address that a board carries";
    if (journal.ports.empty()) return "it was written while the driver reported no MAC address for the board";
    if (journal.board_info != board.board_info)
        return "it was written for a board with another board-information record";
    // Only the board's front port is looked up, so a journal tied through any of the board's ports
    // matches.
    const TiedPort& port = board.ports.front();
    if (std::find(journal.ports.begin(), journal.ports.end(), port) == journal.ports.end())
        return "it was written for the board with port MAC addresses " + ports_text(journal.ports) +
               ", not for this one (" + mac_text(port.mac) + ")";
    return "";
}

std::string mac_text(const MacAddress& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

}  // namespace cv
