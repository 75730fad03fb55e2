/*
 * Decides whether a flash image file is a backup of the board being restored, and compares the
 * file with the board's user area as read before erasing. backup_is_this_boards first lists the
 * board's open ports with the addresses the driver reports. It then requires, in order, that the
 * file holds an address for every port, that its serial number matches the board's (or its board
 * type, when the serial is erased), and that each reported address equals the file's or is
 * recorded in a MAC journal as replaced by it. Each failed check prints its reason to session.err.
 */
#include "backup_identity.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "board_run.h"
#include "device_table.h"
#include "flash_layout.h"
#include "little_endian.h"
#include "mac_journal.h"
#include "request_channel.h"
#include "rom_image.h"
#include "user_sector_tie.h"
#include "session.h"

namespace cv {
namespace {

// A board type read as all ones counts as erased, and board_type_fits then accepts any file.
constexpr std::uint32_t kErasedBoardType = 0xFFFFFFFF;
constexpr std::uint8_t kErasedByte = 0xFF;

// One port of the current board: its device and what the driver reports.
struct ReportedPort {
    int device = -1;
    int port_number = -1;
    bool has_mac = false;  // the driver reports an address a board carries
    MacAddress mac{};
};

std::span<const std::uint8_t> user_area_of(const std::uint8_t* image) {
    return {image + kUserAreaAddress, kUserAreaSize};
}

// The open devices of the current board, port by port. A device whose port
// number the driver does not give counts as the port its place in the run
// makes it.
std::vector<ReportedPort> board_ports(Session& session) {
    const int current = current_device_number(session);
    BoardRun run = board_run_of(session, current);
    // When no run is found, the current device stands alone as a run of one; with no current
    // device the run is empty and no ports are listed.
    if (run.first_device < 0) run = BoardRun{current, current >= 0 ? 1 : 0};
    std::vector<ReportedPort> ports;
    for (int device = run.first_device; device < run.first_device + run.device_count; ++device) {
        if (!device_is_open(session, device)) continue;
        ReportedPort port;
        port.device = device;
        const std::int32_t number = query_port_number(session, device);
        // A negative port number from the driver is replaced by the offset in the run: device 6 in
        // a run starting at device 4 becomes port 2.
        port.port_number = number >= 0 ? number : device - run.first_device;
        // Ports without a usable address are still listed, so keeps_every_mac checks their slots,
        // but macs_fit skips them.
        port.has_mac = query_mac_address(session, device, port.mac.data()) == 0 && is_board_mac(port.mac);
        // Ports numbered beyond the user area's MAC slots are dropped.
        if (std::size_t(port.port_number) < kUaMacSlotCount) ports.push_back(port);
    }
    return ports;
}

bool serial_erased(const UserAreaRecord& board) {
    const auto serial = std::span<const std::uint8_t>(board).subspan(kUaSerialNumber, kSerialNumberSize);
    // The serial counts as erased only when every byte is 0xFF.
    return std::all_of(serial.begin(), serial.end(), [](std::uint8_t b) { return b == kErasedByte; });
}

// A file without an address for one of the board's ports would erase it:
// a ROM image (no addresses at all) or a damaged backup.
bool keeps_every_mac(Session& session, const std::uint8_t* image, const std::vector<ReportedPort>& ports,
                     const std::string& file_name) {
    std::vector<int> missing;
    for (const ReportedPort& port : ports)
        if (!is_board_mac(mac_from_slot(user_area_of(image), std::size_t(port.port_number))))
            missing.push_back(port.port_number);
    if (missing.empty()) return true;
    // A file with no address for any port is treated as a ROM image; with no ports listed at all,
    // missing is empty and the check has already passed.
    if (missing.size() == ports.size()) {
        std::fprintf(session.err, "%s is a ROM image, not a backup: it holds no MAC address for this board\n",
                     file_name.c_str());
        return false;
    }
    for (int port_number : missing)
        std::fprintf(session.err, "The backup file holds no MAC address for port %d; the board's would be erased\n",
                     port_number);
    return false;
}

// With the board's serial number erased, its board type (unless that reads
// erased too) must be the file's.
bool board_type_fits(Session& session, const std::uint8_t* image) {
    std::uint32_t board_type = 0;
    if (read_board_type(session, board_type) != 0) {
        std::fprintf(session.err, "Cannot get boardtype from flash\n");
        return false;
    }
    const std::uint32_t backup_type = get_u32(image, kBoardTypeAddress);
    if (board_type == kErasedBoardType || backup_type == board_type) return true;
    std::fprintf(session.err, "The backup file is of board type %u, the board is of type %u\n", unsigned(backup_type),
                 unsigned(board_type));
    return false;
}

bool serial_fits(Session& session, const std::uint8_t* image, const UserAreaRecord& board) {
    const std::string backup_serial = serial_field(user_area_of(image));
    if (serial_erased(board)) {
        std::fprintf(session.err,
                     "WARNING: The serial number on the board is erased; it cannot be checked against the "
                     "backup file.\n");
        // With an erased serial nothing ties the file to the board by serial number, so the board
        // type decides instead.
        return board_type_fits(session, image);
    }
    const std::string board_serial = serial_field(board);
    if (backup_serial == board_serial) return true;
    std::fprintf(session.err, "The backup file is of the board with serial number %s; this board's is %s\n",
                 backup_serial.c_str(), board_serial.c_str());
    return false;
}

// The MAC changes of the file's board recorded in the Session's folder and
// in the file's own folder.
std::vector<MacChange> recorded_changes(const Session& session, const std::string& serial,
                                        const std::string& file_name) {
    std::vector<MacChange> changes = load_mac_changes(session.folder.string(), serial);
    std::error_code error;
    const std::filesystem::path folder = session.path_of(file_name).parent_path();
    const std::filesystem::path working =
        session.folder.empty() ? std::filesystem::current_path(error) : session.folder;
    // The file's own folder is read only when it differs from the working folder, so one journal
    // is not loaded twice; if equivalent fails, it returns false and the folder is read.
    if (!folder.empty() && !std::filesystem::equivalent(folder, working, error)) {
        const std::vector<MacChange> beside = load_mac_changes(folder.string(), serial);
        changes.insert(changes.end(), beside.begin(), beside.end());
    }
    return changes;
}

// Every address the driver reports is the file's, or was replaced by the
// file's through set-mac since the driver loaded.
bool macs_fit(Session& session, const std::uint8_t* image, const std::vector<ReportedPort>& ports,
              const std::string& file_name) {
    const std::string serial = serial_field(user_area_of(image));
    std::vector<MacChange> changes;
    bool loaded = false;
    bool fits = true;
    for (const ReportedPort& port : ports) {
        const MacAddress backup_mac = mac_from_slot(user_area_of(image), std::size_t(port.port_number));
        // A port without a usable driver address, or whose address already equals the file's,
        // passes without loading any journal.
        if (!port.has_mac || backup_mac == port.mac) continue;
        // Journals are loaded at most once, and only when a mismatch needs them.
        if (!loaded) changes = recorded_changes(session, serial, file_name);
        loaded = true;
        // When mac_changed_to finds the change in the journals, the port is reported on
        // session.out as replaced and does not fail the check.
        if (mac_changed_to(changes, serial, port.port_number, port.mac, backup_mac)) {
            std::fprintf(session.out, "Port %d: %s replaced %s (%s); the driver shows it once it loads again\n",
                         port.port_number, mac_text(backup_mac).c_str(), mac_text(port.mac).c_str(),
                         mac_journal_name(serial).c_str());
            continue;
        }
        std::fprintf(session.err, "The backup file gives port %d the MAC address %s; the driver reports %s\n",
                     port.port_number, mac_text(backup_mac).c_str(), mac_text(port.mac).c_str());
        // The loop goes on, so every mismatching port is reported, not only the first.
        fits = false;
    }
    return fits;
}

}  // namespace

bool backup_is_this_boards(Session& session, const std::uint8_t* image, const UserAreaRecord& board,
                           const std::string& file_name) {
    // Ports are gathered once and shared by the first and third checks; && stops at the first
    // failing check, so the later checks print nothing.
    const std::vector<ReportedPort> ports = board_ports(session);
    return keeps_every_mac(session, image, ports, file_name) && serial_fits(session, image, board) &&
           macs_fit(session, image, ports, file_name);
}

bool backup_holds_board_data(Session& session, const std::uint8_t* image, const UserAreaRecord& before_erase) {
    const auto backup = user_area_of(image);
    const auto board = std::span<const std::uint8_t>(before_erase);
    // Every MAC slot is compared byte for byte together with the serial number, not only the slots
    // of open ports.
    const std::size_t slots = kUaMacSlotSize * kUaMacSlotCount;
    if (serial_field(backup) == serial_field(board) &&
        std::equal(backup.begin() + kUaMacSlots, backup.begin() + kUaMacSlots + slots, board.begin() + kUaMacSlots))
        return true;
    std::fprintf(session.err, "The backup file does not hold the serial number and MAC addresses the board had\n");
    return false;
}

}  // namespace cv
