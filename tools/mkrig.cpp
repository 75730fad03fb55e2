// mkrig: creates a simulated rig directory (rig.txt, and per board a 4 MiB
// flash file and its chip-state file), checks one, shows the chip state it
// holds, or power-cycles its boards.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_types.h"
#include "rig.h"
#include "sim_digest.h"
#include "sim_rig_file.h"

namespace {

const char kUsage[] =
    "usage: mkrig DIRECTORY [--layout NAME] [--board BOARD]... [--firmware X.Y.Z]\n"
    "       mkrig --check DIRECTORY\n"
    "       mkrig --state DIRECTORY\n"
    "       mkrig --power-cycle DIRECTORY\n"
    "Creates a simulated Corvel rig: DIRECTORY/rig.txt and one flash file per board,\n"
    "each a valid 4 MiB image whose sector digest table verifies. Point the tools at it\n"
    "with CV_NIC_SIM=DIRECTORY.\n"
    "  --layout NAME      default  10G Fiber on device 0, Twin 1G on devices 1 and 2 (the built-in rig)\n"
    "                     fiber    one 10G Fiber on device 0\n"
    "                     four     Four 1G on devices 0-3\n"
    "                     blades   10G Blade A on devices 0-1, 10G Blade B on devices 2-3\n"
    "                     cable    one 10G Cable on device 0\n"
    "                     gap      10G Fiber on device 0, 10G Cable on device 2 (1 and 3 absent)\n"
    "  --board TYPE:SERIAL:DEVICES[:FIRMWARE]\n"
    "                     a board of TYPE with SERIAL whose ports 0, 1, ... are the listed\n"
    "                     device numbers (comma-separated), e.g. --board 10:MG1A0042:0,1,2,3:3.5.0;\n"
    "                     --board replaces the layout and may be repeated (at most 4 devices in all)\n"
    "  --firmware X.Y.Z   firmware version of every board without its own (default 3.4.120)\n"
    "  --check DIRECTORY  load the rig and verify each board's flash against its digest table\n"
    "  --state DIRECTORY  print each board's chip state as the rig holds it: flash status\n"
    "                     register, flash and sensor locks with their owner tags, cores\n"
    "  --power-cycle DIRECTORY\n"
    "                     power-cycle every board: write-enable latch, busy time, locks and\n"
    "                     cores back to power-on; the flash and the status register's\n"
    "                     protection bits stay; then print the state as --state does\n"
    "Exit status 0; 1 on a usage error; 2 when the rig cannot be written or loaded, or does\n"
    "not verify.\n";

// Prints the message and the whole usage text to stderr, and gives exit status 1.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "mkrig: %s\n%s", message.c_str(), kUsage);
    return 1;
}

cvsim::BoardConfig make_board(std::uint32_t type, const std::string& serial, const std::vector<int>& devices,
                            int board_number) {
    // A type outside the table still makes a board: "board<N>" at 500 MHz,
    // named "Unknown" on its ports.
    const cv::BoardType* row = cv::find_board_type(type);
    cvsim::BoardConfig board;
    board.board_type = type;
    // The name is the type's file stem plus the board's position, so the second board gets the
    // stem followed by "1". Its flash file adds ".flash".
    board.name = std::string(row ? row->file_stem : "board") + std::to_string(board_number);
    board.flash_file = board.name + ".flash";
    board.image.serial = serial;
    board.core_hz = row ? row->core_clock_hz : 500000000;
    const char* name = row ? row->name : "Unknown";
    for (std::size_t p = 0; p < devices.size(); ++p) {
        cvsim::PortConfig port;
        port.device = devices[p];
        port.port_number = std::uint8_t(p);
        // The MAC is 00:0C:D7, then the type's low byte, then 0x10 × (board number + 1), then the
        // port number + 1. Board 1 of type 14, port 0, gets 00:0C:D7:0E:20:01.
        const std::uint8_t mac[6] = {0x00, 0x0C, 0xD7, std::uint8_t(type), std::uint8_t(0x10 * (board_number + 1)),
                                     std::uint8_t(p + 1)};
        std::memcpy(port.mac.bytes, mac, 6);
        port.name = std::string("Corvel ") + name + " Network Adapter";
        // The first port's name has no number; later ports get " #2", " #3" and so on.
        if (p > 0) port.name += " #" + std::to_string(p + 1);
        board.ports.push_back(port);
    }
    return board;
}

// A board of a type in the table with the type's sample serial number.
cvsim::BoardConfig make_sample_board(std::uint32_t type, const std::vector<int>& devices, int board_number) {
    // The table row is read without a check, so the type must be one the table has, as every
    // layout below passes.
    return make_board(type, cv::find_board_type(type)->sample_serial, devices, board_number);
}

// Fills rig from a named layout. "default" replaces the whole config, while the others clear the
// boards and keep the rest of *rig. An unknown name returns false after the boards are cleared.
bool layout(const std::string& name, cvsim::RigConfig* rig) {
    if (name == "default") {
        *rig = cvsim::default_rig_config();
        return true;
    }
    rig->boards.clear();
    if (name == "fiber") {
        rig->boards.push_back(make_sample_board(11, {0}, 0));
    } else if (name == "four") {
        rig->boards.push_back(make_sample_board(10, {0, 1, 2, 3}, 0));
    } else if (name == "blades") {
        rig->boards.push_back(make_sample_board(13, {0, 1}, 0));
        rig->boards.push_back(make_sample_board(14, {2, 3}, 1));
    } else if (name == "cable") {
        rig->boards.push_back(make_sample_board(15, {0}, 0));
    } else if (name == "gap") {
        rig->boards.push_back(make_sample_board(11, {0}, 0));
        rig->boards.push_back(make_sample_board(15, {2}, 1));
    } else {
        return false;
    }
    return true;
}

// TYPE:SERIAL:DEVICES[:FIRMWARE]
bool parse_board(const std::string& text, int board_number, cvsim::BoardConfig* board, bool* has_firmware) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        // Splits on every colon; at npos, colon - start reaches to the end. So "a:b:c" gives three
        // parts, and a trailing colon gives an empty last part.
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() < 3 || parts.size() > 4) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long type = std::strtoul(parts[0].c_str(), &end, 0);
    // The type must be a whole number in decimal, hex or octal, of at most 32 bits.
    if (parts[0].empty() || *end != '\0' || errno != 0 || type > 0xFFFFFFFFul) return false;
    // The serial must be 1 to 32 characters.
    if (parts[1].empty() || parts[1].size() > 32) return false;
    std::vector<int> devices;
    std::size_t at = 0;
    const std::string& list = parts[2];
    while (at <= list.size()) {
        const std::size_t comma = list.find(',', at);
        const std::string item = list.substr(at, comma - at);
        // Each comma-separated item must be one digit from 0 to 3, so an empty list, an empty item
        // or a two-digit device all fail. Repeated devices are not rejected here.
        if (item.size() != 1 || item[0] < '0' || item[0] > '3') return false;
        devices.push_back(item[0] - '0');
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    *board = make_board(std::uint32_t(type), parts[1], devices, board_number);
    *has_firmware = parts.size() == 4;
    // *board is already filled when this fails, but the false return makes the caller stop with a
    // usage error.
    if (*has_firmware && !cvsim::parse_version(parts[3], &board->image.firmware)) return false;
    return true;
}

int check(const std::string& directory) {
    std::string error;
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(directory, &error);
    if (!rig) {
        std::fprintf(stderr, "mkrig: %s\n", error.c_str());
        return 2;
    }
    int status = 0;
    for (int b = 0; b < rig->board_count(); ++b) {
        const cvsim::Board& board = rig->board(b);
        std::uint64_t bad = 0;
        // count is the number of failing sectors and bad is their bitmask, bit s for sector s. For
        // example, bad = 0b101 prints " 0 2".
        const int count = cvsim::verify_digest_table(board.flash_data(), &bad);
        if (count == 0) {
            std::printf("board %s: flash verifies\n", board.name().c_str());
        } else {
            std::printf("board %s: %d sector(s) do not match their digest:", board.name().c_str(), count);
            for (unsigned s = 0; s < 64; ++s)
                if (bad >> s & 1) std::printf(" %u", s);
            std::printf("\n");
            // A failing board sets status 2, but the loop goes on so every board is reported.
            status = 2;
        }
    }
    return status;
}

std::string lock_text(const cvsim::HwLock& lock) {
    char text[64];
    // For example "held (owner 0x0000ABCD)"; the tag always prints as at least 8 hex digits.
    std::snprintf(text, sizeof text, "%s (owner 0x%08X)", lock.held_by_host ? "held" : "free", unsigned(lock.owner_tag));
    return text;
}

// One line a board, for people and for scripts:
// "board NAME: flash status 0x08; flash lock free (owner 0x00000000);
//  sensor lock free (owner 0x00000000); cores online online online online"
int print_state(const std::string& directory, bool power_cycle) {
    std::string error;
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(directory, &error);
    if (!rig) {
        std::fprintf(stderr, "mkrig: %s\n", error.c_str());
        return 2;
    }
    // The power cycle runs on the loaded rig before printing, so the lines show the state after
    // it.
    if (power_cycle) rig->power_cycle_all_boards();
    for (int b = 0; b < rig->board_count(); ++b) {
        cvsim::Board& board = rig->board(b);
        std::printf("board %s: flash status 0x%02X; flash lock %s; sensor lock %s; cores", board.name().c_str(),
                    unsigned(board.flash().status()), lock_text(board.flash_lock).c_str(),
                    lock_text(board.sensor_lock).c_str());
        for (int c = 0; c < cvsim::kCoreCount; ++c) std::printf(" %s", board.core_online(c) ? "online" : "halted");
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Help and the three directory modes are matched on an exact argument count. Any other use of
    // those options falls through to the create path below.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return check(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--state") == 0) return print_state(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "--power-cycle") == 0) return print_state(argv[2], true);
    // A first argument starting with '-' here is an option without a directory, such as --check
    // with a missing or extra argument.
    if (argc < 2 || argv[1][0] == '-') return usage_error("missing DIRECTORY");
    const std::string directory = argv[1];
    cvsim::RigConfig rig = cvsim::default_rig_config();
    bool boards_given = false, layout_given = false;
    cvsim::Version firmware{3, 4, 120};
    bool firmware_given = false;
    std::vector<bool> own_firmware;
    int devices = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so arguments are read in pairs.
        if (i + 1 >= argc) return usage_error("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--layout") {
            if (boards_given) return usage_error("--layout and --board do not mix");
            if (!layout(value, &rig)) return usage_error("unknown layout " + value);
            layout_given = true;
        } else if (arg == "--board") {
            if (layout_given) return usage_error("--layout and --board do not mix");
            // The first --board drops the default boards; later ones append.
            if (!boards_given) rig.boards.clear();
            boards_given = true;
            // The board count is checked before parsing, so the board numbers given to parse_board
            // run 0 to 3, and names and MACs follow them.
            if (rig.boards.size() >= 4) return usage_error("at most 4 boards");
            cvsim::BoardConfig board;
            bool has_firmware = false;
            if (!parse_board(value, int(rig.boards.size()), &board, &has_firmware))
                return usage_error("bad board " + value);
            // Ports are counted across all boards, and the total is compared with 4 only after
            // every option is read.
            devices += int(board.ports.size());
            rig.boards.push_back(board);
            own_firmware.push_back(has_firmware);
        } else if (arg == "--firmware") {
            if (!cvsim::parse_version(value, &firmware)) return usage_error("bad version " + value);
            firmware_given = true;
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    if (devices > 4) return usage_error("more than 4 devices");
    for (std::size_t b = 0; b < rig.boards.size(); ++b) {
        cvsim::BoardConfig& board = rig.boards[b];
        // own_firmware has entries only for --board boards, so layout boards count as having no
        // firmware of their own.
        const bool own = b < own_firmware.size() && own_firmware[b];
        // The --firmware value is applied after parsing, so its place among the options does not
        // matter, and it is used only when it was given.
        if (!own && firmware_given) board.image.firmware = firmware;
        // Each board's running firmware is set to the version its image carries.
        board.running_firmware = {board.image.firmware.major, board.image.firmware.minor, board.image.firmware.sub};
    }
    // Device numbers must be unique: let the rig itself check.
    std::string error;
    // A config that make_rig rejects gives the usage status 1; failing to write the directory
    // gives 2.
    if (!cvsim::make_rig(rig, &error)) {
        std::fprintf(stderr, "mkrig: %s\n", error.c_str());
        return 1;
    }
    if (!cvsim::create_rig_directory(rig, directory, &error)) {
        std::fprintf(stderr, "mkrig: %s\n", error.c_str());
        return 2;
    }
    // On success only the directory is printed.
    std::printf("%s\n", directory.c_str());
    return 0;
}
