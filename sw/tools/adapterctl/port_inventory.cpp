/*
 * Builds the board inventory by walking every device number once, in ascending order, after a
 * single probe. An open device inside an already listed board's run adds a port to that board. Any
 * other open device starts a new board, whose records are read under the board's claim. A refused
 * claim is remembered with its run, so a later device in that run takes the same refusal without
 * another wait. The lookups scan boards and ports linearly and return the first match.
 */
#include "port_inventory.h"

#include <cstring>

#include "adapter_selection.h"
#include "board_claim.h"
#include "board_run.h"
#include "device_table.h"
#include "flash_read.h"
#include "outcome.h"
#include "request_block.h"
#include "request_channel.h"
#include "rom_image.h"
#include "session.h"

namespace cv::ctl {
namespace {

// The adapter name ends at its first NUL or after 255 bytes, whichever comes first; a failed info
// query leaves it empty.
PortEntry read_port(Session& session, int device) {
    PortEntry port;
    port.device = device;
    port.device_name = interface_name(device);
    port.port_number = query_port_number(session, device);
    static_cast<void>(query_mac_address(session, device, port.mac.data()));  // 0 whatever the status
    std::uint8_t record[kAdapterInfoSize] = {};
    if (query_adapter_info(session, device, record) == 0) {
        const char* name = reinterpret_cast<const char*>(record + kAdapterNameOffset);
        port.adapter_name.assign(name, strnlen(name, 255));
    }
    return port;
}

// A board found in use, so that its other ports are not waited for again.
struct BoardInUse {
    // The devices of the refused board, matched against later devices.
    BoardRun run;
    // The claim's refusal line, copied into each board found in this run.
    std::string refusal;
};

// True only when both records were read. A device in a run already refused takes that refusal
// without a claim. A failing flash read returns false with in_use empty, so the board is
// unreadable but not marked busy.
bool read_records(Session& session, int device, BoardEntry& board, std::vector<BoardInUse>& in_use) {
    if (select_adapter(session, device) != 0) return false;
    for (const BoardInUse& other : in_use)
        if (in_board_run(other.run, device)) {
            board.in_use = other.refusal;
            return false;
        }
    // Held until return, so both flash reads happen under the claim.
    const BoardClaim claim(session, ClaimNotice::quiet);
    if (!claim.held()) {
        in_use.push_back({claim.run(), claim.refusal()});
        board.in_use = claim.refusal();
        return false;
    }
    std::array<std::uint32_t, kBoardInfoWords> words{};
    if (read_flash(session, kBoardInfoAddress, kBoardInfoWords, words.data()) != 0) return false;
    words_to_bytes(words, board.board_info);
    return read_user_area(session, board.user_area) == 0;
}

// The board already listed whose run holds `device`, or nullptr.
BoardEntry* listed_board(std::vector<BoardEntry>& boards, int device) {
    for (BoardEntry& board : boards)
        if (in_board_run(board.run, device)) return &board;
    return nullptr;
}

}  // namespace

// These decode the stored records whatever `readable` says; a board that was never read still
// holds its zero-initialised records.
std::uint32_t BoardEntry::board_type() const { return record_u32(board_info, kBiBoardType); }
std::string BoardEntry::serial() const { return serial_text(user_area); }
std::uint32_t BoardEntry::firmware_version() const { return record_u32(user_area, kUaFirmwareVersion); }
std::uint32_t BoardEntry::bootrom_version() const { return record_u32(user_area, kUaBootRomVersion); }

// Devices are visited in ascending order and each board is created at its first open device, so
// first_device() is the board's lowest open device.
std::vector<BoardEntry> board_inventory(Session& session) {
    probe_once(session);
    std::vector<BoardEntry> boards;
    std::vector<BoardInUse> in_use;
    for (int device = 0; device < kDeviceCount; ++device) {
        if (!device_is_open(session, device)) continue;
        if (BoardEntry* board = listed_board(boards, device)) {
            board->ports.push_back(read_port(session, device));
            continue;
        }
        BoardEntry entry;
        entry.run = board_run_of(session, device);
        entry.ports.push_back(read_port(session, device));
        // Also false for a board another program holds, which then carries its refusal in in_use.
        entry.readable = read_records(session, device, entry, in_use);
        boards.push_back(entry);
    }
    return boards;
}

const BoardEntry* board_of(int device, const std::vector<BoardEntry>& boards) {
    for (const BoardEntry& board : boards)
        for (const PortEntry& port : board.ports)
            if (port.device == device) return &board;
    return nullptr;
}

const PortEntry* port_of(int device, const std::vector<BoardEntry>& boards) {
    for (const BoardEntry& board : boards)
        for (const PortEntry& port : board.ports)
            if (port.device == device) return &port;
    return nullptr;
}

// Upper-case hex with colons, e.g. "00:1B:21:0A:FF:03".
std::string mac_colon_text(const MacAddress& mac) {
    return format("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

}  // namespace cv::ctl
