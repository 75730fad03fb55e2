/*
 * Prints the board report and answers other board queries from the two flash records and the chip
 * registers. print_board_report reads the board-information record into the caller's buffer and
 * the user area into the report. It then prints serial, chip revision, board type, clocks,
 * memories, caches, firmware version and MAC addresses in that order, and when given a summary
 * buffer it also stores each value there. print_board_summary holds the flash lock only while it
 * reads the board-type word, then prints from the user area the caller supplies. The version
 * getters and get_port_count each read their record afresh from flash.
 */
#include "board_report.h"

#include <cstdio>
#include <string>

#include "console_output.h"
#include "flash_lock.h"
#include "flash_read.h"
#include "request_channel.h"
#include "result_codes.h"
#include "transport.h"
#include "session.h"

namespace cv {
namespace {

// Only the low five bits of a size code count; the size is 2 MB shifted left by them, so code 9
// gives 1024 MB.
constexpr std::uint32_t kSizeCodeMask = 31;

// Memory size in MB of a DDR or QDR size code.
std::uint32_t memory_size_mb(std::uint32_t code) { return 2u << (code & kSizeCodeMask); }

// Reads `count` flash words from `address` into a record held as bytes.
std::int32_t read_record(Session& session, std::uint32_t address, std::span<std::uint8_t> record) {
    // Sized for the user area, the larger record, so the same buffer also serves the
    // board-information record; the word count comes from the record's byte size.
    std::uint32_t words[kUserAreaWords] = {};
    const std::uint32_t count = std::uint32_t(record.size() / kFlashWordSize);
    const std::int32_t result = read_flash(session, address, count, words);
    // Words are laid out even when the read failed, so callers must check the returned result
    // before trusting the record.
    words_to_bytes(std::span<const std::uint32_t>(words, count), record);
    return result;
}

// One board report. The console form (no summary) checks every register
// request and stops at the first failure; the library form fills the
// summary and carries on with whatever word it holds.
class BoardReport {
public:
    // An empty summary selects the console form: checked_ is then true, so any failed register
    // request ends the report.
    BoardReport(Session& session, std::span<std::uint8_t, kBoardInfoSize> board_info, std::span<std::uint8_t> summary)
        : session_(session), board_info_(board_info), summary_(summary), checked_(summary.empty()) {}

    std::int32_t run() {
        // Both records are read before anything is printed, because the report lines read fields
        // of both. The || chain stops at the first report that returns false, so no later line is
        // printed.
        if (!read_records()) return result::kFailed;
        std::fprintf(session_.out, "************* Board Info *************\n");
        report_serial();
        if (!report_chip_revision() || !report_board_type() || !report_core_clock() ||
            !report_memory_clock() || !report_memories() || !report_caches() ||
            !report_firmware_version())
            return result::kFailed;
        // MAC lines come last because they need port_count_, which report_board_type sets.
        report_mac_addresses();
        std::fprintf(session_.out, "**************************************\n");
        return 0;
    }

private:
    Session& session_;
    bool read_records() {
        // The board-information record goes straight into the caller's buffer, so the caller has
        // it even when the report stops later.
        if (read_record(session_, kBoardInfoAddress, board_info_) != 0) {
            print_error(session_, "Cannot read board info from flash. Exiting.\n");
            return false;
        }
        if (read_record(session_, kUserAreaAddress, user_area_) != 0) {
            print_error(session_, "Cannot read user area from flash. Exiting.\n");
            return false;
        }
        return true;
    }

    // False when the report must end here (console form, failed request).
    bool read(std::uint32_t address, std::uint32_t& value) {
        // In the library form a failed request still returns true, and the report goes on with the
        // value as read_register left it; every caller zeroes the value first.
        return read_register(session_, address, value) == 0 || !checked_;
    }

    std::uint32_t info(std::size_t offset) const { return record_u32(board_info_, offset); }

    void store(std::size_t offset, std::uint32_t value) {
        if (!summary_.empty()) store_u32(summary_, offset, value);
    }

    void store(std::size_t offset, std::size_t width, const std::string& text) {
        if (!summary_.empty()) store_text(summary_, offset, width, text);
    }

    void report_serial() {
        const std::string serial = serial_text(user_area_);
        std::fprintf(session_.out, " Board Ser#   : %s\n", serial.c_str());
        // Stores "INVALID" when the serial fails the check; with a width of 32, at most 31
        // characters are kept.
        store(kBsSerial, kSerialNumberSize, serial);
    }

    bool report_chip_revision() {
        std::uint32_t revision = 0;
        if (!read(kRegChipRevision, revision)) return false;
        const char* text = chip_revision_text(revision, info(kBiRevisionQualifier));
        std::fprintf(session_.out, " Chip Rev     : %s\n", text);
        store(kBsChipRevision, kBsChipRevisionSize, text);
        return true;
    }

    bool report_board_type() {
        const std::uint32_t code = info(kBiBoardType);
        const char* name = board_type_name(code);
        std::fprintf(session_.out, " Board Type   : %d (%s)\n", int(code), name);
        store(kBsBoardName, kBsBoardNameSize, name);
        // Kept for report_mac_addresses, which lists that many slots.
        port_count_ = board_port_count(code);
        return true;
    }

    // Counts of the free-running counter over the wait; a counter that
    // wrapped in between counts from the first reading up to all ones.
    bool report_core_clock() {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        if (!read(kRegCoreCounter, first)) return false;
        const Transport& transport = session_.transport;
        transport.ops->wait_ms(transport.context, kCoreClockWaitMs);
        if (!read(kRegCoreCounter, second)) return false;
        // First 100 and second 5000 give 4900 counts; first 0xFFFFFF00 and second 0x100 take the
        // wrapped branch, 0xFF plus 0x100, which is 511 counts.
        const std::uint32_t count = second > first ? second - first : (0xFFFFFFFFu - first) + second;
        const std::uint32_t mhz = count / kCountsPerMhz;
        std::fprintf(session_.out, " Core clock   : %d MHz\n", int(mhz));
        store(kBsCoreClockMhz, mhz);
        return true;
    }

    bool report_memory_clock() {
        std::uint32_t divider = 0;
        if (!read(kRegMemClockDivider, divider)) return false;
        const std::uint32_t crystal = info(kBiCrystalMhz);
        // The low four bits are taken from 16, giving a factor of 1 to 16, and the product is
        // halved: crystal 25 and divider bits 4 give 25 × 12 / 2 = 150 MHz.
        const std::uint32_t mhz = (crystal * (16u - (divider & kMemClockDividerMask))) >> 1;
        std::fprintf(session_.out, " Mem  clock   : %d MHz\n", int(mhz));
        store(kBsMemClockMhz, mhz);
        std::fprintf(session_.out, " Crystal freq : %d MHz\n", int(crystal));
        store(kBsCrystalMhz, crystal);
        return true;
    }

    bool report_memories() {
        std::uint32_t ddr = 0;
        if (!read(kRegDdrControl, ddr)) return false;
        const std::uint32_t ddr_code = info(kBiDdrSizeCode);
        std::fprintf(session_.out, " DDR size     : %d MB, ECC %s\n", int(memory_size_mb(ddr_code)),
                    (ddr & kDdrEccEnabled) ? "Enabled" : "Disabled");
        // The summary keeps the raw DDR code, while the QDR field below holds megabytes.
        store(kBsDdrSizeCode, ddr_code);

        std::uint32_t qdr = 0;
        if (!read(kRegQdrControl, qdr)) return false;
        const std::uint32_t qdr_mb = memory_size_mb(info(kBiQdrSizeCode));
        std::fprintf(session_.out, " QDR size     : %d MB, ECC %s\n", int(qdr_mb),
                    (qdr & kQdrEccEnabled) ? "Enabled" : "Disabled");
        store(kBsQdrSizeMb, qdr_mb);
        return true;
    }

    bool report_caches() {
        std::uint32_t icache = 0;
        std::uint32_t dcache = 0;
        if (!read(kRegIcacheControl, icache) || !read(kRegDcacheControl, dcache)) return false;
        const std::uint32_t icode = cache_status_code(info(kBiCacheCheck), icache);
        const std::uint32_t dcode = cache_status_code(info(kBiCacheCheck), dcache);
        // Cache lines are printed only in the console form; the library form only stores the
        // codes.
        if (summary_.empty()) {
            std::fprintf(session_.out, " Dax ICACHE   : %s\n", cache_status_text(icode));
            std::fprintf(session_.out, " Dax DCACHE   : %s\n", cache_status_text(dcode));
        }
        store(kBsIcacheStatus, icode);
        store(kBsDcacheStatus, dcode);
        return true;
    }

    bool report_firmware_version() {
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        std::uint32_t sub = 0;
        if (!read(kRegFirmwareMajor, major) || !read(kRegFirmwareMinor, minor) ||
            !read(kRegFirmwareSub, sub))
            return false;
        std::fprintf(session_.out, " Firmware ver.: %d.", int(major));
        std::fprintf(session_.out, "%d.", int(minor));
        std::fprintf(session_.out, "%d\n", int(sub));
        // The summary keeps major and minor as one byte each and sub as two little-endian bytes,
        // so higher bits are dropped: sub 0x1234 is stored as 0x34 then 0x12.
        if (!summary_.empty()) {
            summary_[kBsFirmwareMajor] = std::uint8_t(major);
            summary_[kBsFirmwareMinor] = std::uint8_t(minor);
            summary_[kBsFirmwareSub] = std::uint8_t(sub);
            summary_[kBsFirmwareSub + 1] = std::uint8_t(sub >> 8);
        }
        return true;
    }

    // One line per port; the summary keeps the last address listed, or
    // zeros when the board type has no ports.
    void report_mac_addresses() {
        // Stays empty when port_count_ is 0, so the stored field becomes all zeros.
        std::string last;
        for (int port = 0; port < port_count_; ++port) {
            const MacAddress mac = mac_from_slot(user_area_, std::size_t(port));
            std::fprintf(session_.out, " MAC Addr %d   : ", port);
            print_mac_bytes(session_, mac);
            std::fprintf(session_.out, "\n");
            last = mac_hex_text(mac);
        }
        // Twelve hex digits and the NUL fill the 13-byte field exactly.
        store(kBsMacText, kBsMacTextSize, last);
    }

    std::span<std::uint8_t, kBoardInfoSize> board_info_;
    std::span<std::uint8_t> summary_;
    // Fixed at construction by whether a summary was given; read() uses it to decide whether a
    // failed request ends the report.
    const bool checked_;
    UserAreaRecord user_area_{};
    int port_count_ = 0;
};

// Prints the short summary's MAC lines, one per port of the card.
void print_summary_mac_lines(Session& session, std::span<const std::uint8_t> user_area, int port_count) {
    for (int port = 0; port < port_count; ++port) {
        std::fprintf(session.out, "MAC Address %d    : ", port);
        print_mac_bytes(session, mac_from_slot(user_area, std::size_t(port)));
        std::fprintf(session.out, "\n");
    }
}

// Reads the user area's version word at `offset`, prints it after `label`.
std::int32_t read_version(Session& session, std::size_t offset, const char* label, std::uint32_t& word) {
    UserAreaRecord user_area{};
    const std::int32_t result = read_record(session, kUserAreaAddress, user_area);
    if (result != 0) return result;
    word = record_u32(user_area, offset);
    const Version v = decode_version(word);
    // The decoded fields are printed before the caller gets the word, so the firmware getter
    // prints them even when the word equals kNoVersion.
    std::fprintf(session.out, "%s: %d.%d.%d\n", label, int(v.major), int(v.minor), int(v.sub));
    return 0;
}

}  // namespace

std::int32_t get_port_count(Session& session) {
    BoardInfoRecord board_info{};
    // Reads the board-information record afresh rather than using one from an earlier report.
    if (read_record(session, kBoardInfoAddress, board_info) != 0) {
        print_error(session, "Cannot read Boardinfo of the card\n");
        return result::kFailed;
    }
    const std::uint32_t code = record_u32(board_info, kBiBoardType);
    const BoardType* row = find_board_type(code);
    // An unknown code prints two errors and returns result::kFailed in place of a count;
    // print_board_summary treats any negative return as failure.
    if (row == nullptr) {
        print_error(session, "Type of card is unknown 0x%X\n", unsigned(code));
        print_error(session, "Boardinfo of card is probably corrupted\n");
        return result::kFailed;
    }
    return row->port_count;
}

std::int32_t print_board_report(Session& session, std::span<std::uint8_t, kBoardInfoSize> board_info,
                                std::span<std::uint8_t, kBoardSummarySize> summary) {
    return BoardReport(session, board_info, summary).run();
}

std::int32_t print_board_report(Session& session, std::span<std::uint8_t, kBoardInfoSize> board_info) {
    return BoardReport(session, board_info, {}).run();
}

std::int32_t print_board_summary(Session& session, std::span<const std::uint8_t, kUserAreaSize> user_area) {
    std::uint32_t board_type = 0;
    // The lock covers only the board-type read; release is called before the result is checked, so
    // the lock is freed on both paths.
    FlashLockHold lock(session);
    if (!lock.held()) {
        print_error(session, "Cannot get boardtype from flash\n");
        return result::kBoardTypeUnreadable;
    }
    const std::int32_t read_result = read_flash_word(session, kBoardTypeAddress, board_type);
    lock.release();
    // Only result::kFailed stops here; any other nonzero result goes on and prints board_type as
    // it then stands.
    if (read_result == result::kFailed) {
        print_error(session, "Cannot get boardtype from flash\n");
        return result::kBoardTypeUnreadable;
    }

    // The type here comes from the single word at kBoardTypeAddress, while the port count below
    // comes from get_port_count's read of the board-information record.
    std::fprintf(session.out, "Board Type       : %s\n", board_type_name(board_type));
    // The firmware version is taken from the caller's user area, not read from flash.
    const Version v = decode_version(record_u32(user_area, kUaFirmwareVersion));
    std::fprintf(session.out, "Firmware Version : %d.%d.%d\n", int(v.major), int(v.minor), int(v.sub));

    const std::int32_t port_count = get_port_count(session);
    if (port_count < 0) return result::kPortCountUnreadable;
    print_summary_mac_lines(session, user_area, port_count);
    // Printed up to the field's NUL without the printable check that serial_text applies.
    std::fprintf(session.out, "Serial Number    : %s\n", serial_field(user_area).c_str());
    return 0;
}

std::int32_t get_board_firmware_version(Session& session, std::uint32_t& version) {
    std::uint32_t word = 0;
    const std::int32_t result = read_version(session, kUaFirmwareVersion, "Firmware version", word);
    if (result != 0) return result;
    // A word equal to kNoVersion is reported as 0; the BIOS getter below passes its word through
    // unchanged.
    version = word == kNoVersion ? 0 : word;
    return 0;
}

std::int32_t get_board_bios_version(Session& session, std::uint32_t& version) {
    std::uint32_t word = 0;
    const std::int32_t result = read_version(session, kUaBootRomVersion, "Bios version", word);
    if (result != 0) return result;
    version = word;
    return 0;
}

}  // namespace cv
