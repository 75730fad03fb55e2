/*
 * Reads, checks and writes rig directories. parse_rig_description cuts the text into lines and
 * hands each to Parser, which keeps the current board and port and fills a RigConfig that reaches
 * the caller only when every line and the final checks pass. format_rig_description turns a config
 * back into text the parser accepts. create_rig_directory writes each board's flash image and
 * power-on chip state, then the formatted rig.txt. load_rig reads rig.txt and maps each board's
 * files into a new Rig.
 */
#include "sim_rig_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>

#include "rig.h"

namespace cvsim {
namespace {

// Joins message pieces (GCC 12 warns falsely about "text" + std::string chains).
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out.append(part.data(), part.size());
    return out;
}

// Strips spaces and tabs from both ends, and a carriage return from the end only, so a file with
// CRLF line endings parses like one with LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Cuts off the first blank-separated word and leaves *rest trimmed, so a caller can reject
// trailing text by testing rest.empty(). On blank input both the word and *rest come back empty,
// which number() reports as "missing".
std::string_view next_word(std::string_view* rest) {
    std::string_view s = trim(*rest);
    std::size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
    std::string_view word = s.substr(0, end);
    *rest = trim(s.substr(end));
    return word;
}

// Decimal or 0x-hexadecimal, optionally negative when `allow_negative`.
bool parse_number(std::string_view text, std::int64_t min, std::int64_t max, std::int64_t* out) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // A lone '-' or an empty word fails here, and the 20-character cap bounds the digit loop.
    if (text.empty() || text.size() > 20) return false;
    unsigned base = 10;
    // Needs more than two characters, so a bare "0x" stays decimal and fails on the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return false;
        // Stops before value * base + digit could pass INT64_MAX, so the negation below stays
        // defined. Example in base 10: value 922337203685477580 with digit 8 gives (INT64_MAX - 8)
        // / 10 = 922337203685477579, which is smaller than value, so the text is refused.
        if (value > (0x7FFFFFFFFFFFFFFFull - digit) / base) return false;
        value = value * base + digit;
    }
    // A minus sign is accepted by the syntax. Whether it is allowed depends only on `min`: with
    // min 0, "-5" is refused by this range check.
    const std::int64_t signed_value = negative ? -std::int64_t(value) : std::int64_t(value);
    if (signed_value < min || signed_value > max) return false;
    *out = signed_value;
    return true;
}

// Board names: 1 to 32 letters, digits, '_' or '-'. The unsigned char cast keeps bytes above 127 a
// valid argument to isalnum.
bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// Flash file names also allow '.', but "." and ".." are refused. No path separator can appear, so
// join_path puts the file directly in the rig directory.
bool valid_file_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

// Takes one line at a time from parse_rig_description. board_ and port_ point at the last board
// and port opened; they are taken again after each emplace_back, because growing a vector can move
// its elements. devices_ collects device numbers across all boards.
class Parser {
public:
    Parser(RigConfig* config, std::string* error) : config_(config), error_(error) {}

    bool line(int line_number, std::string_view text);
    bool finish();

private:
    // Prefixes the number of the line being parsed, set by line(), and returns false so callers
    // can write `return fail(...)`.
    bool fail(const std::string& message) {
        if (error_) *error_ = "rig.txt line " + std::to_string(number_) + ": " + message;
        return false;
    }
    bool number(std::string_view word, std::int64_t min, std::int64_t max, std::int64_t* out, const char* what) {
        if (word.empty()) return fail(cat({"missing ", what}));
        if (!parse_number(word, min, max, out)) return fail(cat({"bad ", what, " '", word, "'"}));
        return true;
    }
    // Reads the next word as a number from 0 to 0xFFFFFFFF.
    bool u32(std::string_view* rest, std::uint32_t* out, const char* what) {
        std::int64_t v = 0;
        if (!number(next_word(rest), 0, 0xFFFFFFFFll, &v, what)) return false;
        *out = std::uint32_t(v);
        return true;
    }
    bool board_statement(std::string_view keyword, std::string_view rest);
    bool port_statement(std::string_view keyword, std::string_view rest);

    RigConfig* config_;
    std::string* error_;
    int number_ = 0;
    BoardConfig* board_ = nullptr;
    PortConfig* port_ = nullptr;
    std::set<int> devices_;
};

// board and port open a new scope. number, mac, name and result need an open port. Every other
// keyword goes to board_statement, so board settings may still follow the board's ports.
bool Parser::line(int line_number, std::string_view text) {
    number_ = line_number;
    std::string_view rest = trim(text);
    if (rest.empty() || rest.front() == '#') return true;
    const std::string_view keyword = next_word(&rest);
    if (keyword == "board") {
        const std::string_view name = next_word(&rest);
        if (!valid_name(name)) return fail(cat({"bad board name '", name, "'"}));
        if (!rest.empty()) return fail("unexpected text after the board name");
        if (config_->boards.size() >= std::size_t(kMaxBoards)) return fail("more than 4 boards");
        // Each name is compared with every board opened before it.
        for (const BoardConfig& b : config_->boards)
            if (b.name == name) return fail(cat({"board name '", name, "' used twice"}));
        config_->boards.emplace_back();
        board_ = &config_->boards.back();
        board_->name = std::string(name);
        // Clearing the port means a new board needs its own port line before any port statement.
        port_ = nullptr;
        return true;
    }
    if (keyword == "port") {
        if (board_ == nullptr) return fail("port before any board");
        std::int64_t device = 0;
        if (!number(next_word(&rest), 0, kMaxDevices - 1, &device, "device number (0-3)")) return false;
        if (!rest.empty()) return fail("unexpected text after the device number");
        // insert reports false when the number is already in the set, so a device used by any
        // earlier port of any board is refused.
        if (!devices_.insert(int(device)).second) return fail(cat({"device ", std::to_string(device), " used twice"}));
        board_->ports.emplace_back();
        port_ = &board_->ports.back();
        port_->device = int(device);
        return true;
    }
    if (board_ == nullptr) return fail(cat({"'", keyword, "' before any board"}));
    if (keyword == "number" || keyword == "mac" || keyword == "name" || keyword == "result") {
        if (port_ == nullptr) return fail(cat({"'", keyword, "' before any port of the board"}));
        return port_statement(keyword, rest);
    }
    return board_statement(keyword, rest);
}

// name takes the rest of the line, inner blanks included, and returns before the trailing-text
// check. The other keywords read one or two words and share that check.
bool Parser::port_statement(std::string_view keyword, std::string_view rest) {
    if (keyword == "name") {
        if (rest.empty()) return fail("missing adapter name");
        if (rest.size() > 255) return fail("adapter name longer than 255 characters");
        port_->name = std::string(rest);
        return true;
    }
    if (keyword == "mac") {
        const std::string_view text = next_word(&rest);
        if (!parse_mac(text, &port_->mac)) return fail(cat({"bad MAC address '", text, "'"}));
    } else if (keyword == "number") {
        std::int64_t v = 0;
        if (!number(next_word(&rest), 0, 255, &v, "port number (0-255)")) return false;
        port_->port_number = std::uint8_t(v);
    } else {  // result
        std::int64_t id = 0, code = 0;
        // The range 8-15 lets 9 through, so 9 gets its own message. When number() fails, id is
        // left unchanged and the error number() set is kept.
        if (!number(next_word(&rest), 8, 15, &id, "test id (8, 10-15)") || id == 9) return id == 9 ? fail("bad test id '9'") : false;
        // Accepts -2^31 to 2^32-1. Through the uint32 cast, 0xFFFFFFFF is stored as -1, the same
        // as writing -1.
        if (!number(next_word(&rest), -2147483648ll, 0xFFFFFFFFll, &code, "result code")) return false;
        port_->set_result(std::uint32_t(id), std::int32_t(std::uint32_t(code)));
    }
    if (!rest.empty()) return fail(cat({"unexpected text after '", keyword, "'"}));
    return true;
}

// Each keyword reads its words into the current board. All of them end at the shared trailing-text
// check.
bool Parser::board_statement(std::string_view keyword, std::string_view rest) {
    BoardConfig& b = *board_;
    std::int64_t v = 0;
    if (keyword == "flash") {
        const std::string_view file = next_word(&rest);
        if (!valid_file_name(file)) return fail(cat({"bad flash file name '", file, "'"}));
        b.flash_file = std::string(file);
    } else if (keyword == "type") {
        if (!u32(&rest, &b.board_type, "board type")) return false;
    } else if (keyword == "core_hz") {
        if (!number(next_word(&rest), 1, 10000000000ll, &v, "core clock")) return false;
        b.core_hz = std::uint64_t(v);
    } else if (keyword == "counter_start") {
        if (!u32(&rest, &b.counter_start, "counter start")) return false;
    } else if (keyword == "counter_read_ticks") {
        if (!u32(&rest, &b.counter_read_ticks, "counter read ticks")) return false;
    } else if (keyword == "chip_revision") {
        if (!u32(&rest, &b.chip_revision, "chip revision")) return false;
    } else if (keyword == "mem_divider") {
        if (!u32(&rest, &b.mem_divider, "memory clock divider")) return false;
    } else if (keyword == "ddr") {
        if (!u32(&rest, &b.ddr_control, "DDR register value")) return false;
    } else if (keyword == "qdr") {
        if (!u32(&rest, &b.qdr_control, "QDR register value")) return false;
    } else if (keyword == "icache") {
        if (!u32(&rest, &b.icache_control, "icache register value")) return false;
    } else if (keyword == "dcache") {
        if (!u32(&rest, &b.dcache_control, "dcache register value")) return false;
    } else if (keyword == "running_fw") {
        // All three numbers are required and fill the array in order.
        for (std::uint32_t& part : b.running_firmware)
            if (!u32(&rest, &part, "running firmware version")) return false;
    } else if (keyword == "window") {
        std::int64_t index = 0;
        if (!number(next_word(&rest), 0, 15, &index, "window index (0-15)")) return false;
        // number() has already limited the index to 0-15, so the subscript is in range.
        if (!u32(&rest, &b.window[std::size_t(index)], "window value")) return false;
    } else if (keyword == "temperature") {
        if (!number(next_word(&rest), -2147483648ll, 2147483647ll, &v, "temperature")) return false;
        b.temperature = std::int32_t(v);
    } else if (keyword == "i2c_busy_reads") {
        if (!u32(&rest, &b.i2c_busy_reads, "I2C busy reads")) return false;
    } else if (keyword == "sector_erase_busy_polls") {
        if (!u32(&rest, &b.sector_erase_busy_polls, "busy polls")) return false;
    } else if (keyword == "bulk_erase_busy_polls") {
        if (!u32(&rest, &b.bulk_erase_busy_polls, "busy polls")) return false;
    } else if (keyword == "status_write_busy_polls") {
        if (!u32(&rest, &b.status_write_busy_polls, "busy polls")) return false;
    } else if (keyword == "flash_status") {
        if (!number(next_word(&rest), 0, 255, &v, "flash status (0-255)")) return false;
        b.flash_status = std::uint8_t(v);
    } else if (keyword == "lock_grant") {
        if (!u32(&rest, &b.lock_grant_value, "lock grant value")) return false;
        // The zero is refused after it is stored. The failure ends the whole parse, and the parsed
        // config is thrown away.
        if (b.lock_grant_value == 0) return fail("lock grant value must not be 0");
    } else if (keyword == "register") {
        std::uint32_t address = 0, value = 0;
        if (!u32(&rest, &address, "register address") || !u32(&rest, &value, "register value")) return false;
        // The count is checked before appending, so a board holds at most 64 entries.
        if (b.registers.size() >= 64) return fail("more than 64 register statements for one board");
        b.registers.emplace_back(address, value);
    } else {
        return fail(cat({"unknown statement '", keyword, "'"}));
    }
    if (!rest.empty()) return fail(cat({"unexpected text after '", keyword, "'"}));
    return true;
}

// A description without a board is a machine without an adapter: every
// device number is absent.
bool Parser::finish() {
    // Runs after the last line, because flash and port statements may appear anywhere within a
    // board. With no boards the loop does nothing and the description is accepted.
    for (const BoardConfig& b : config_->boards) {
        if (b.flash_file.empty()) {
            if (error_) *error_ = "rig.txt: board " + b.name + " has no flash file";
            return false;
        }
        if (b.ports.empty()) {
            if (error_) *error_ = "rig.txt: board " + b.name + " has no port";
            return false;
        }
    }
    return true;
}

}  // namespace

bool parse_rig_description(std::string_view text, RigConfig* config, std::string* error) {
    // Checked before any line is parsed. read_rig_description's extra byte makes an oversized file
    // land here.
    if (text.size() > kRigMaxFile) {
        if (error) *error = "rig.txt: larger than 65536 bytes";
        return false;
    }
    // Parsing fills a local config, and *config is replaced only on full success, so on failure
    // the caller's config is left untouched.
    RigConfig parsed;
    Parser parser(&parsed, error);
    int number = 0;
    // Line numbers start at 1. A final line without '\n' is still parsed, and a trailing '\n' adds
    // no empty line, because the loop stops once the text is empty.
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The length includes any trailing '\r', which trim removes later.
        if (line.size() > kRigMaxLine) {
            if (error) *error = cat({"rig.txt line ", std::to_string(number), ": longer than 512 characters"});
            return false;
        }
        if (line.find('\0') != std::string_view::npos) {
            if (error) *error = cat({"rig.txt line ", std::to_string(number), ": NUL character"});
            return false;
        }
        if (!parser.line(number, line)) return false;
    }
    if (!parser.finish()) return false;
    *config = std::move(parsed);
    return true;
}

// Writes every board field. counter_start, counter_read_ticks, window entries and lock_grant are
// written only when they differ from the defaults, and omitted lines parse back to those defaults.
// Each line passes through a 600-byte snprintf buffer, which port names up to 255 characters fit.
std::string format_rig_description(const RigConfig& config) {
    std::string out = "# Corvel simulated rig (see sw/sim/sim_rig_file.h for the format)\n";
    char line[600];
    auto add = [&](const char* format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        out += line;
    };
    // A default-built board, used as the reference for the fields that are omitted when unchanged.
    const BoardConfig defaults;
    for (const BoardConfig& b : config.boards) {
        add("\nboard %s\n", b.name.c_str());
        add("  type %u\n", unsigned(b.board_type));
        // An empty flash file name is written as "<name>.flash", the same name
        // create_rig_directory gives the file.
        add("  flash %s\n", (b.flash_file.empty() ? b.name + ".flash" : b.flash_file).c_str());
        add("  core_hz %llu\n", static_cast<unsigned long long>(b.core_hz));
        if (b.counter_start != 0) add("  counter_start 0x%08X\n", unsigned(b.counter_start));
        if (b.counter_read_ticks != defaults.counter_read_ticks)
            add("  counter_read_ticks %u\n", unsigned(b.counter_read_ticks));
        add("  chip_revision %u\n", unsigned(b.chip_revision));
        add("  mem_divider %u\n", unsigned(b.mem_divider));
        add("  ddr 0x%X\n", unsigned(b.ddr_control));
        add("  qdr 0x%X\n", unsigned(b.qdr_control));
        add("  icache 0x%X\n", unsigned(b.icache_control));
        add("  dcache 0x%X\n", unsigned(b.dcache_control));
        add("  running_fw %u %u %u\n", unsigned(b.running_firmware[0]), unsigned(b.running_firmware[1]),
            unsigned(b.running_firmware[2]));
        for (std::size_t i = 0; i < 16; ++i)
            if (b.window[i] != defaults.window[i]) add("  window %u 0x%X\n", unsigned(i), unsigned(b.window[i]));
        add("  temperature %d\n", int(b.temperature));
        add("  i2c_busy_reads %u\n", unsigned(b.i2c_busy_reads));
        add("  sector_erase_busy_polls %u\n", unsigned(b.sector_erase_busy_polls));
        add("  bulk_erase_busy_polls %u\n", unsigned(b.bulk_erase_busy_polls));
        add("  status_write_busy_polls %u\n", unsigned(b.status_write_busy_polls));
        add("  flash_status 0x%02X\n", unsigned(b.flash_status));
        if (b.lock_grant_value != 1) add("  lock_grant %u\n", unsigned(b.lock_grant_value));
        for (const auto& [address, value] : b.registers) add("  register 0x%08X 0x%X\n", unsigned(address), unsigned(value));
        for (const PortConfig& p : b.ports) {
            add("  port %d\n", p.device);
            add("    number %u\n", unsigned(p.port_number));
            add("    mac %s\n", format_mac(p.mac).c_str());
            // The parser refuses an empty name, so the line is left out when there is none.
            if (!p.name.empty()) add("    name %s\n", p.name.substr(0, 255).c_str());
            // Test id 9 and zero codes are skipped, and zero is what an absent result line parses
            // to.
            for (std::uint32_t id = 8; id <= 15; ++id)
                if (id != 9 && p.result(id) != 0) add("    result %u %d\n", unsigned(id), int(p.result(id)));
        }
    }
    return out;
}

// For example, "main.flash" becomes "main.flash.state".
std::string chip_state_file_name(const std::string& flash_file) { return flash_file + ".state"; }

std::string join_path(const std::string& directory, const std::string& file) {
    return (std::filesystem::path(directory) / file).string();
}

bool read_rig_description(const std::string& directory, RigConfig* config, std::string* error) {
    const std::string path = join_path(directory, kRigDescriptionName);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (error) *error = cat({"cannot open ", path, ": ", std::strerror(errno)});
        return false;
    }
    // The buffer is one byte larger than the limit. A longer file fills it, and
    // parse_rig_description refuses it without the rest being read.
    std::string text(kRigMaxFile + 1, '\0');
    const std::size_t n = std::fread(text.data(), 1, text.size(), file);
    // ferror is checked before fclose, while the stream can still be queried.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        if (error) *error = cat({"cannot read ", path});
        return false;
    }
    text.resize(n);
    return parse_rig_description(text, config, error);
}

// Creates the directory and any parents. Then, board by board, it writes the flash image and the
// chip-state file, and writes rig.txt last. It works on a copy, so the default flash file names
// appear in the written text.
bool create_rig_directory(const RigConfig& config, const std::string& directory, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        if (error) *error = cat({"cannot create directory ", directory, ": ", ec.message()});
        return false;
    }
    RigConfig written = config;
    for (BoardConfig& board : written.boards) {
        if (board.flash_file.empty()) board.flash_file = board.name + ".flash";
        if (!valid_file_name(board.flash_file)) {
            if (error) *error = cat({"bad flash file name '", board.flash_file, "'"});
            return false;
        }
        // The image comes from image_config_for, which fills in MACs and the board type when the
        // image has none of its own.
        const std::vector<std::uint8_t> image = build_image(image_config_for(board));
        if (!write_whole_file(join_path(directory, board.flash_file), image.data(), image.size(), error)) return false;
        if (!write_chip_state_file(join_path(directory, chip_state_file_name(board.flash_file)),
                                   Board::power_on_state(board), error))
            return false;
    }
    // The text is formatted from the copy, after every flash and state file has been written.
    const std::string text = format_rig_description(written);
    // Check that what we write reads back.
    RigConfig check;
    // A config the parser refuses, such as one with a bad name, too many boards, or a board
    // without a port, stops here before rig.txt is written. Flash and state files already written
    // stay in the directory.
    if (!parse_rig_description(text, &check, error)) return false;
    return write_whole_file(join_path(directory, kRigDescriptionName), text.data(), text.size(), error);
}

// Boards are added in rig.txt order. On any failure, nullptr is returned, the partly built Rig is
// destroyed, and *error names the board.
std::unique_ptr<Rig> load_rig(const std::string& directory, std::string* error) {
    RigConfig config;
    if (!read_rig_description(directory, &config, error)) return nullptr;
    auto rig = std::make_unique<Rig>();
    for (const BoardConfig& board : config.boards) {
        std::string map_error;
        // map_error is reused for the chip-state step below, and each step copies it into *error
        // with the board name in front.
        FlashStorage storage = FlashStorage::map_file(join_path(directory, board.flash_file), &map_error);
        if (!storage.valid()) {
            if (error) *error = cat({"board ", board.name, ": ", map_error});
            return nullptr;
        }
        ChipStateStorage chip_state = ChipStateStorage::open_file(
            join_path(directory, chip_state_file_name(board.flash_file)), Board::power_on_state(board), &map_error);
        if (!chip_state.valid()) {
            if (error) *error = cat({"board ", board.name, ": ", map_error});
            return nullptr;
        }
        // add_board sets *error itself and returns a negative value on failure.
        if (rig->add_board(board, std::move(storage), std::move(chip_state), error) < 0) return nullptr;
    }
    // Recorded only after every board has been added.
    rig->set_directory(directory);
    return rig;
}

}  // namespace cvsim
