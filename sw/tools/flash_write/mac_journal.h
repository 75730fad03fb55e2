// The record set-mac keeps of every MAC address it writes: one line per
// change, "board serial + port: old MAC -> new MAC", appended and flushed
// to the disk (file and folder, durable_file.h) before sector 62 is erased.
//
// The driver reads a board's MAC addresses when it loads and reports them
// until it loads again, so after set-mac it still reports the old address
// while the flash (and a backup taken since) holds the new one. The record
// is what lets a restore tell this board's own backup from another board's
// then: it shows that the backup's address replaced the one the driver
// reports. Without it such a backup is refused, never guessed at.
//
// File: "macjournal_<serial>.txt" in the working folder (<serial> as in the
// sector 62 journal's name: letters and digits, others '-'), lines
//   port <N>: <old MAC> -> <new MAC> serial <serial>
// with MACs as "00:0C:D7:00:10:01". A line that does not read whole (a
// write cut short) is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board_records.h"

namespace cv {

struct Session;

struct MacChange {
    std::string serial;
    int port_number = -1;
    MacAddress old_mac{};
    MacAddress new_mac{};
    friend bool operator==(const MacChange&, const MacChange&) = default;
};

// "macjournal_<serial>.txt".
std::string mac_journal_name(const std::string& serial);

// The MAC journal files in the Session's folder, in name order (a rehearsal
// takes them along, as the real run would read them).
std::vector<std::string> list_mac_journals(const Session& session);

// One line of the file and back; false for a line that does not read whole.
std::string mac_change_line(const MacChange& change);
[[nodiscard]] bool parse_mac_change_line(const std::string& line, MacChange& change);

// Appends the change to its file in the Session's folder and flushes file
// and folder to the disk. 0, or 16 after "Cannot save the MAC address
// change to <name> in <folder>" on its error stream.
[[nodiscard]] std::int32_t record_mac_change(Session& session, const MacChange& change);

// The changes of `serial` recorded in `folder` ("" for the working folder),
// oldest first; none when the file is missing or unreadable.
std::vector<MacChange> load_mac_changes(const std::string& folder, const std::string& serial);

// True when `changes` show port `port_number` of the board `serial` going
// from `reported` to `wanted`, through one set-mac or several in a row.
bool mac_changed_to(const std::vector<MacChange>& changes, const std::string& serial, int port_number,
                    const MacAddress& reported, const MacAddress& wanted);

}  // namespace cv
