/*
 * Keeps a per-board text record of MAC address changes and reads it back. record_mac_change
 * formats a change with mac_change_line and appends it durably to the file named by
 * mac_journal_name. load_mac_changes reads that file line by line through parse_mac_change_line.
 * mac_changed_to follows the loaded changes as a chain from one address to the next.
 */
#include "mac_journal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "durable_file.h"
#include "result_codes.h"
#include "user_sector_journal.h"
#include "user_sector_tie.h"
#include "session.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

// Six two-digit hex bytes and five colons make 6 × 2 + 5 = 17 characters.
constexpr std::size_t kMacTextSize = 17;  // "00:0C:D7:00:10:01"
// set-mac runs at most a few times on one port between two driver loads.
constexpr std::size_t kMaxChainLength = 64;

bool parse_mac(const char* text, MacAddress& mac) {
    unsigned bytes[6] = {};
    char tail = 0;
    // The length must be exactly 17, and a count of 6 means the trailing %c matched nothing, so no
    // text follows the sixth byte.
    if (std::strlen(text) != kMacTextSize ||
        std::sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                    &bytes[5], &tail) != 6)
        return false;
    for (std::size_t k = 0; k < mac.size(); ++k) mac[k] = std::uint8_t(bytes[k]);
    return true;
}

constexpr const char* kMacJournalPrefix = "macjournal_";

}  // namespace

std::string mac_journal_name(const std::string& serial) {
    std::string text;
    // Any character that is not a letter or digit becomes '-'. "AB 12" gives
    // "macjournal_AB-12.txt", an empty serial gives "macjournal_unknown.txt", and serials such as
    // "A/1" and "A.1" share one file.
    for (char c : serial) text += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return kMacJournalPrefix + (text.empty() ? std::string("unknown") : text) + ".txt";
}

std::string mac_change_line(const MacChange& change) {
    return "port " + std::to_string(change.port_number) + ": " + mac_text(change.old_mac) + " -> " +
           mac_text(change.new_mac) + " serial " + change.serial + "\n";
}

bool parse_mac_change_line(const std::string& line, MacChange& change) {
    int port = -1;
    char old_text[kMacTextSize + 1] = {};
    char new_text[kMacTextSize + 1] = {};
    int serial_at = -1;
    // %n is not counted in the return and is stored only when the scan reaches the end of "serial
    // ", so serial_at stays -1 for a line that stops earlier; the serial is the rest of the line
    // from there.
    if (std::sscanf(line.c_str(), "port %d: %17s -> %17s serial %n", &port, old_text, new_text, &serial_at) != 3 ||
        serial_at < 0 || port < 0)
        return false;
    MacChange parsed;
    parsed.port_number = port;
    parsed.serial = line.substr(std::size_t(serial_at));
    // A line cut short lacks its line end (getline drops it) or its serial.
    if (parsed.serial.empty() || !parse_mac(old_text, parsed.old_mac) || !parse_mac(new_text, parsed.new_mac))
        return false;
    change = parsed;
    return true;
}

std::int32_t record_mac_change(Session& session, const MacChange& change) {
    const std::string name = mac_journal_name(change.serial);
    const std::string line = mac_change_line(change);
    const bool saved = append_durable_file(session.path_of(name).string(),
                                           {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()})
                           .ok();
    if (saved) return result::kOk;
    std::fprintf(session.err, "Cannot save the MAC address change to %s in %s\n", name.c_str(),
                 working_directory_text(session).c_str());
    return result::kFileError;
}

std::vector<std::string> list_mac_journals(const Session& session) {
    std::vector<std::string> names;
    std::error_code error;
    const fs::path folder = session.folder.empty() ? fs::path(".") : session.folder;
    // The error_code overloads are used, so a folder that cannot be opened or read ends the loop
    // with the names found so far, possibly none.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kMacJournalPrefix, 0) == 0 && it->path().extension() == ".txt" && it->is_regular_file())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<MacChange> load_mac_changes(const std::string& folder, const std::string& serial) {
    std::vector<MacChange> changes;
    const fs::path name = mac_journal_name(serial);
    std::ifstream file(folder.empty() ? name : fs::path(folder) / name);
    std::string line;
    // Every line ends with its line end; a last line without one was cut.
    while (std::getline(file, line) && !file.eof()) {
        // Drops the carriage return of a CRLF line end so the serial at the end of the line
        // compares equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        MacChange change;
        // The serial check is needed because several serials can map to one file name.
        if (parse_mac_change_line(line, change) && change.serial == serial) changes.push_back(change);
    }
    return changes;
}

bool mac_changed_to(const std::vector<MacChange>& changes, const std::string& serial, int port_number,
                    const MacAddress& reported, const MacAddress& wanted) {
    MacAddress current = reported;
    std::size_t from = 0;
    // Follows the changes in the order they were made, each from the
    // address the one before left.
    for (std::size_t steps = 0; steps < kMaxChainLength; ++steps) {
        bool moved = false;
        // The search starts after the change last followed, so the chain only moves forward
        // through the file, taking the first match.
        for (std::size_t i = from; i < changes.size() && !moved; ++i) {
            const MacChange& change = changes[i];
            if (change.serial != serial || change.port_number != port_number || change.old_mac != current) continue;
            current = change.new_mac;
            from = i + 1;
            moved = true;
        }
        if (!moved) return false;
        // At least one change must be followed, so reported equal to wanted gives false. With A→B
        // then B→C on the port, reported A and wanted C, the first pass moves to B at index 0, and
        // the second finds B→C at index 1 and returns true.
        if (current == wanted) return true;
    }
    return false;
}

}  // namespace cv
