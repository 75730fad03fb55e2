#include "mac_programming.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "adapter_selection.h"
#include "console_input.h"
#include "digest_rewrite.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_read.h"
#include "flash_verify.h"
#include "mac_journal.h"
#include "maintenance_bracket.h"
#include "request_channel.h"
#include "result_codes.h"
#include "user_sector_areas.h"
#include "user_sector_rewrite.h"
#include "user_sector_tie.h"
#include "session.h"

namespace cv {
namespace {

constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;
constexpr std::uint32_t kBlankCheckAddresses = 4;  // byte addresses 0 to 3, as they are
constexpr std::uint8_t kGroupBit = 0x01;
constexpr const char* kSectorLeftAlone = "; sector 62 is left as it is";

std::uint32_t slot_offset(int port_number) {
    return std::uint32_t(kUaMacSlots + kUaMacSlotSize * std::size_t(port_number));
}

// The slot holds the address bytes in reverse order; bytes 6 and 7 stay.
void put_slot(std::uint32_t* user, int port_number, const MacAddress& mac) {
    for (std::size_t k = 0; k < mac.size(); ++k)
        set_area_byte(user, slot_offset(port_number) + std::uint32_t(k), mac[mac.size() - 1 - k]);
}

bool slot_holds(const std::uint32_t* user, int port_number, const MacAddress& mac) {
    for (std::size_t k = 0; k < mac.size(); ++k)
        if (area_byte(user, slot_offset(port_number) + std::uint32_t(k)) != mac[mac.size() - 1 - k]) return false;
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// First of the four blank-check words that reads erased; -1 on a failed
// read. The lock is held by the caller.
int first_word_erased(Session& session, bool& erased) {
    erased = false;
    for (std::uint32_t address = 0; address < kBlankCheckAddresses; ++address) {
        std::uint32_t word = 0;
        if (read_flash_word(session, address, word) != 0) return result::kFailed;
        if (word == kErasedWord) {
            erased = true;
            return 0;
        }
    }
    return 0;
}

// "Do you want to proceed (Y/N): " answered by one letter and a line end.
std::int32_t ask_to_proceed(Session& session) {
    std::fprintf(session.out, "Do you want to proceed (Y/N): ");
    std::fflush(session.out);
    const ConsoleInputOps& input = console_input();
    input.discard_pending();
    const int answer = input.read_char();
    // Without a letter there is nothing more to wait for.
    const int next = answer == kConsoleEndOfInput || answer == '\n' ? kConsoleEndOfInput : input.read_char();
    if (next == '\n' && (answer == 'Y' || answer == 'y')) return 0;
    if (next == '\n' && (answer == 'N' || answer == 'n')) return result::kDeclined;
    std::fprintf(session.err, "Wrong Input!!\n");
    return result::kDeclined;
}

// Reads the three areas; `flow` completes an unfinished earlier rewrite
// from its journal and makes sure the journal can be written before
// anything is erased.
std::int32_t read_areas(Session& session, UserSectorBuffers& areas, UserSectorFlow& flow) {
    if (read_flash(session, kVpdAddress, kVpdWords, areas.vpd.data()) != 0) return result::kMacVpdUnreadable;
    if (std::int32_t rc = read_flash(session, kUserAreaAddress, kUserAreaWords, areas.user.data())) return rc;
    if (read_flash(session, kReservedAddress, kReservedWords, areas.reserved.data()) != 0)
        return result::kMacReservedUnreadable;
    return flow.begin(areas);
}

MacAddress slot_mac(const std::uint32_t* user, int port_number) {
    MacAddress mac{};
    for (std::size_t k = 0; k < mac.size(); ++k)
        mac[mac.size() - 1 - k] = area_byte(user, slot_offset(port_number) + std::uint32_t(k));
    return mac;
}

// The change goes into the board's MAC journal before anything is erased:
// until the driver loads again it reports the slot's old address, and the
// journal is what then ties a backup holding the new one to this board.
std::int32_t record_change(Session& session, const UserSectorBuffers& areas, int port_number, const MacAddress& mac) {
    const MacAddress old_mac = slot_mac(areas.user.data(), port_number);
    if (old_mac == mac || !is_board_mac(old_mac)) return result::kOk;
    UserAreaRecord user{};
    words_to_bytes(areas.user, user);
    return record_mac_change(session, MacChange{serial_field(user), port_number, old_mac, mac});
}

// The sector is rewritten: read the slot back, refresh the digest, then
// read the whole sector back against what was written and check its digest.
std::int32_t check_and_refresh(Session& session, const UserSectorBuffers& written, const MacAddress& mac,
                               int port_number) {
    std::array<std::uint32_t, kUserAreaWords> read_back{};
    std::int32_t outcome = read_flash(session, kUserAreaAddress, kUserAreaWords, read_back.data());
    if (outcome == 0 && !slot_holds(read_back.data(), port_number, mac)) return result::kMacRefused;
    if (update_sector_digest(session, kUserSector) != 0) outcome = result::kMacDigestNotRefreshed;
    if (outcome != 0) return outcome;
    UserSectorBuffers on_flash;
    if (std::int32_t rc = read_user_sector_areas(session, on_flash)) return rc;
    if (on_flash != written) {
        std::fprintf(session.err, "Sector 62 does not read back as written\n");
        return result::kFlashWriteFailed;
    }
    return verify_sector(session, kUserSector);
}

}  // namespace

std::int32_t check_flash_before_write(Session& session, std::int32_t index, int& port_number) {
    port_number = 0;
    int port = 0;
    if (select_adapter_port(session, index, &port) != 0) {
        std::fprintf(session.err, "Interface '%s' is not valid\n", interface_name(index).c_str());
        return result::kInterfaceInvalid;
    }
    port_number = port;
    FlashLockHold lock(session);
    if (!lock.held()) return result::kFlashReadFailed;
    bool erased = false;
    if (first_word_erased(session, erased) != 0) return result::kFlashReadFailed;
    if (!erased) return result::kOk;
    std::fprintf(session.err, "Flash verification failed. Bad flash!...\n");
    lock.release();
    return ask_to_proceed(session);
}

std::int32_t parse_mac_text(Session& session, const char* text, MacAddress& mac) {
    if (text == nullptr || std::strlen(text) != kMacTextLength) {
        std::fprintf(session.err, "Bad Mac address. Must be %d hex digits\n", int(kMacTextLength));
        return result::kFailed;
    }
    for (std::size_t k = 0; k < mac.size(); ++k) {
        const int high = hex_value(text[2 * k]);
        const int low = hex_value(text[2 * k + 1]);
        if (high < 0 || low < 0) {
            std::fprintf(session.err, "Bad digit in MAC Address\n");
            return result::kFailed;
        }
        mac[k] = std::uint8_t(high * 16 + low);
    }
    return 0;
}

bool validate_mac(const MacAddress& mac) {
    if ((mac[0] & kGroupBit) != 0) return false;
    for (std::uint8_t byte : mac)
        if (byte != 0) return true;
    return false;
}

std::int32_t write_mac_slot(Session& session, const MacAddress& mac, int port_number) {
    if (!validate_mac(mac)) {
        std::fprintf(session.err, "Invalid MAC Address. %s.\n",
                     mac[0] == 0 ? "All 0's not allowed" : "Bit [0] of the first byte must be '0'");
        return result::kMacRefused;
    }
    // Slots of ports 128 and above would lie beyond the user-area record.
    if (port_number < 0 || std::size_t(port_number) >= kUaMacSlotCount) {
        std::fprintf(session.err, "Port number %d has no MAC address slot (ports 0 to %d)\n", port_number,
                     int(kUaMacSlotCount) - 1);
        return result::kMacRefused;
    }
    UserSectorFlow flow(session);
    UserSectorBuffers areas;
    if (std::int32_t rc = read_areas(session, areas, flow)) return rc;
    if (std::int32_t rc = record_change(session, areas, port_number, mac)) return rc;
    // A protected sector ignores the erase and the writes without a word.
    MaintenanceBracket bracket(session);
    if (bracket.unprotect(kSectorLeftAlone) != 0) return result::kProtectionStayedOn;
    put_slot(areas.user.data(), port_number, mac);
    std::int32_t outcome = rewrite_user_sector(session, areas, WriteBackForm::staged);
    // The digest refresh rewrites the sector under the same journal, which
    // the flow removes once the sector reads back as written. The rewrite
    // left the sector's own digest in `areas`.
    if (outcome == result::kOk) outcome = check_and_refresh(session, areas, mac, port_number);
    return outcome;
}

std::int32_t set_mac_address(Session& session, const char* text, int port_number) {
    MacAddress mac{};
    if (parse_mac_text(session, text, mac) != 0) return result::kFailed;
    const std::int32_t result = write_mac_slot(session, mac, port_number);
    if (result != 0) {
        std::fprintf(session.err, "Failed to write MAC Address to the flash.\n");
        return result;
    }
    std::fprintf(session.out, "MAC Address ");
    for (std::size_t k = 0; k < mac.size(); ++k)
        std::fprintf(session.out, "%2.2X%s", mac[k], k + 1 < mac.size() ? ":" : " ");
    std::fprintf(session.out, "successfully written to the flash.\n");
    return result;
}

std::int32_t set_mac_addr(Session& session, std::int32_t index, const char* text) {
    if (text == nullptr || bind_adapter(session, index) != 0) return result::kFailed;
    int port_number = 0;
    if (check_flash_before_write(session, index, port_number) != 0) return result::kFailed;
    return set_mac_address(session, text, port_number);
}

}  // namespace cv
