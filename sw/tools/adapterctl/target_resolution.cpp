/*
 * Turns an IFACE string into a single device from the board inventory. resolve_iface tries a
 * case-insensitive "serial:" prefix, then "mac:", and otherwise matches device number, device name
 * or adapter name. Every path collects Match pairs, a port pointer plus its board's index, and
 * hands them to settle. settle names the device when exactly one port matches and otherwise
 * returns a refusal, listing candidates when there are several. Match points into `boards`, so
 * matches are used only within the call that made them.
 */
#include "target_resolution.h"

#include <algorithm>
#include <cctype>

#include "outcome.h"

namespace cv::ctl {
namespace {

constexpr const char kSerialPrefix[] = "serial:";
constexpr const char kMacPrefix[] = "mac:";

bool same_letters(const std::string& a, const std::string& b) {
    // The length test comes first, so std::equal never reads past `b`. Characters go through
    // unsigned char because toupper on a negative char is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The rest of `text` after `prefix` (any case), or false.
bool strip_prefix(const std::string& text, const char* prefix, std::string& rest) {
    const std::string wanted(prefix);
    // "SERIAL:MX7" gives rest "MX7". A bare "serial:" gives an empty rest, which board_with_serial
    // refuses.
    if (text.size() < wanted.size() || !same_letters(text.substr(0, wanted.size()), wanted)) return false;
    rest = text.substr(wanted.size());
    return true;
}

bool has_serial(const BoardEntry& board) { return board.readable && serial_is_valid(board.user_area); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::toupper(static_cast<unsigned char>(c)));
    // Returns -1 for any character that is not a hex digit. parse_mac_text treats -1 as a refusal.
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool is_zero(const MacAddress& mac) {
    // MACs of all zeros are never matched, so "mac:000000000000" cannot select ports that report
    // no address.
    return std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; });
}

struct Match {
    const PortEntry* port;
    int board;
};

TargetCandidate candidate_of(const Match& match, const std::vector<BoardEntry>& boards) {
    const BoardEntry& board = boards[std::size_t(match.board)];
    // The serial is shown only when the board was read and its serial is valid; otherwise the
    // candidate shows "unread".
    return {match.port->device, match.port->device_name, match.port->adapter_name, match.board,
            has_serial(board) ? board.serial() : std::string("unread")};
}

std::string candidate_list_text(const std::vector<TargetCandidate>& candidates) {
    std::string text;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (k > 0) text += k + 1 == candidates.size() ? " and " : ", ";
        text += format("%s (board %d, serial %s)", candidates[k].device_name.c_str(), candidates[k].board,
                       candidates[k].serial.c_str());
    }
    return text;
}

// The one match, or a refusal that lists them all.
IfaceTarget settle(const std::string& iface, const std::vector<Match>& matches, const std::vector<BoardEntry>& boards) {
    IfaceTarget target;
    if (matches.empty()) {
        target.error = iface + " names no open device";
    } else if (matches.size() == 1) {
        target.device = matches.front().port->device;
    } else {
        for (const Match& match : matches) target.candidates.push_back(candidate_of(match, boards));
        target.error = iface + " is ambiguous: it could mean " + candidate_list_text(target.candidates) +
                       "; name the port by its device name";
    }
    return target;
}

// Ports whose device number, device name (any case) or adapter name is `iface`.
std::vector<Match> ports_named(const std::string& iface, const std::vector<BoardEntry>& boards) {
    // Only a single digit counts as a device number. "12" or "-1" are tried only as names.
    const bool is_number = iface.size() == 1 && iface[0] >= '0' && iface[0] <= '9';
    std::vector<Match> matches;
    for (std::size_t b = 0; b < boards.size(); ++b)
        for (const PortEntry& port : boards[b].ports)
            if ((is_number && port.device == iface[0] - '0') || same_letters(port.device_name, iface) ||
                (!port.adapter_name.empty() && port.adapter_name == iface))
                matches.push_back({&port, int(b)});
    return matches;
}

IfaceTarget board_with_serial(const std::string& iface, const std::string& serial,
                              const std::vector<BoardEntry>& boards) {
    if (serial.empty()) return {-1, iface + " names no serial number", {}, {}};
    std::vector<Match> matches;
    for (std::size_t b = 0; b < boards.size(); ++b)
        if (has_serial(boards[b]) && same_letters(boards[b].serial(), serial))
            matches.push_back({&boards[b].ports.front(), int(b)});
    // Two or more readable boards with the serial make an ambiguity, even when other boards could
    // not be read.
    if (matches.size() > 1) return settle(iface, matches, boards);
    // A board whose records could not be read may carry the serial too: a
    // clone there would make the name ambiguous, so none is chosen.
    for (const BoardEntry& board : boards) {
        if (board.readable) continue;
        IfaceTarget unsure;
        unsure.in_use = board.in_use;
        unsure.error = iface + ": the board of " + board.ports.front().device_name +
                       " could not be read, so it may carry this serial number too";
        return unsure;
    }
    return settle(iface, matches, boards);
}

IfaceTarget port_with_mac(const std::string& iface, const std::string& text, const std::vector<BoardEntry>& boards) {
    MacAddress mac{};
    if (!parse_mac_text(text, mac))
        return {-1, iface + " is not a MAC address (twelve hex digits, with colons, dashes or bare)", {}, {}};
    std::vector<Match> matches;
    for (std::size_t b = 0; b < boards.size(); ++b)
        for (const PortEntry& port : boards[b].ports)
            if (!is_zero(port.mac) && port.mac == mac) matches.push_back({&port, int(b)});
    return settle(iface, matches, boards);
}

}  // namespace

bool parse_mac_text(const std::string& text, MacAddress& mac) {
    // A separated MAC is 17 characters long and a bare one 12. The separator is taken from the
    // third character, and every later one must equal it, so mixed separators are refused. In
    // "00-0C-D7-00-10-99", byte 2 sits at 2*3 = 6, and "D7" gives 13*16 + 7 = 215.
    const bool separated = text.size() == 17;
    if (!separated && text.size() != 12) return false;
    const char separator = separated ? text[2] : '\0';
    if (separated && separator != ':' && separator != '-') return false;
    const std::size_t stride = separated ? 3 : 2;
    for (std::size_t k = 0; k < mac.size(); ++k) {
        const std::size_t at = k * stride;
        if (separated && k > 0 && text[at - 1] != separator) return false;
        const int high = hex_value(text[at]), low = hex_value(text[at + 1]);
        if (high < 0 || low < 0) return false;
        mac[k] = std::uint8_t(high * 16 + low);
    }
    return true;
}

IfaceTarget resolve_iface(const std::string& iface, const std::vector<BoardEntry>& boards) {
    std::string rest;
    // The serial prefix is tried before the MAC prefix. Text with neither prefix falls through to
    // name matching.
    if (strip_prefix(iface, kSerialPrefix, rest)) return board_with_serial(iface, rest, boards);
    if (strip_prefix(iface, kMacPrefix, rest)) return port_with_mac(iface, rest, boards);
    return settle(iface, ports_named(iface, boards), boards);
}

}  // namespace cv::ctl
