// list, info, verify, backup and diff: they read the board and change
// nothing on it.
#include <cstring>
#include <filesystem>

#include "adapter_selection.h"
#include "backup_name.h"
#include "board_claim.h"
#include "board_records.h"
#include "board_report.h"
#include "commands.h"
#include "diag_requests.h"
#include "flash_snapshot.h"
#include "request_channel.h"
#include "result_codes.h"
#include "temperature_sensor.h"
#include "session.h"

namespace cv::ctl {
namespace {

using nlohmann::json;

// get_link_status returning 0 reads as "up". Any other value, including a failed query, reads as
// "down".
std::string link_text(Session& session, int device) { return get_link_status(session, device) == 0 ? "up" : "down"; }

// The link text comes from the caller, so list and info query each port's link once and reuse the
// same text in the JSON and the console line.
json port_json(const PortEntry& port, const std::string& link) {
    return {{"device", port.device},         {"device_name", port.device_name},
            {"interface", port.adapter_name}, {"port", port.port_number},
            {"mac", mac_colon_text(port.mac)}, {"link", link}};
}

// The fields list and info share. `readable` goes out as it stands, so a script can tell a board
// whose records were not read from one that was.
json board_json(const BoardEntry& board) {
    return {{"serial", board.serial()},
            {"board_type", board.board_type()},
            {"board_type_name", board_type_name(board.board_type())},
            {"firmware", version_text(board.firmware_version())},
            {"bootrom", version_text(board.bootrom_version())},
            {"readable", board.readable}};
}

// The board type is printed both as its number and as its name. Every board gets this line in
// list, and info opens with it.
std::string board_heading(const BoardEntry& board) {
    return format("Board %s  type %u (%s)  firmware %s  boot ROM %s\n", board.serial().c_str(),
                  unsigned(board.board_type()), board_type_name(board.board_type()),
                  version_text(board.firmware_version()).c_str(), version_text(board.bootrom_version()).c_str());
}

// Binds the device and reads its whole flash at one moment, under the
// board's claim; 0 or the read's code, or 9 with `in_use` set when another
// program holds the board.
std::int32_t read_device_flash(Session& session, int device, FlashBytes& flash, std::string& in_use) {
    // Binding comes first so that the claim and the read below act on this device. A binding
    // failure is reported as kFailed before any claim is tried.
    if (bind_exact_adapter(session, device) != 0) return result::kFailed;
    // The claim object lives until the function returns, so the whole-flash read at the end
    // happens while it is held.
    const BoardClaim claim(session, ClaimNotice::quiet);
    if (!claim.held()) {
        // `in_use` is set only on a refusal. Callers pass it to read_failure, which then reports
        // the holding program instead of the numeric code.
        in_use = claim.refusal();
        return claim.result();
    }
    return read_whole_flash(session, flash);
}

// A non-empty `in_use` wins over `code`. With `in_use` set, the board_in_use outcome is returned
// whatever the code is. Otherwise the outcome carries `code` as its result and a line with the
// code and its meaning.
Outcome read_failure(std::int32_t code, const std::string& in_use = {}) {
    if (!in_use.empty()) return board_in_use(in_use);
    Outcome outcome;
    outcome.result = code;
    outcome.text = format("adapterctl: the flash could not be read (%d: %s)\n", int(code), result::meaning_of(code));
    return outcome;
}

// The three registers are read in order, and `||` stops at the first failure. Any failure gives
// "unknown", never a partly read version. Registers 2, 1 and 7 give "2.1.7".
std::string running_firmware(Session& session) {
    std::uint32_t major = 0, minor = 0, sub = 0;
    if (read_register(session, kRegFirmwareMajor, major) != 0 ||
        read_register(session, kRegFirmwareMinor, minor) != 0 || read_register(session, kRegFirmwareSub, sub) != 0)
        return "unknown";
    return format("%u.%u.%u", unsigned(major), unsigned(minor), unsigned(sub));
}

// The number of MACs comes from the board type, not from the ports the driver lists. Each MAC is
// taken from its slot in the user area, so a board whose second port is not open still shows that
// port's MAC.
json board_port_macs(const BoardEntry& board) {
    json macs = json::array();
    const int count = board_port_count(board.board_type());
    for (int port = 0; port < count; ++port) macs.push_back(mac_colon_text(mac_from_slot(board.user_area, std::size_t(port))));
    return macs;
}

// Summary text fields are fixed-width and need not end in a NUL. strnlen stops at `width`, so a
// full field gives exactly `width` characters. `offset + width` must lie within the record.
std::string summary_text(const BoardSummaryRecord& summary, std::size_t offset, std::size_t width) {
    const char* text = reinterpret_cast<const char*>(summary.data() + offset);
    return std::string(text, strnlen(text, width));
}

// The board report as the library makes it (its console lines go to the
// run's log): clocks, memories and caches, from the summary record.
json board_report_json(Session& session) {
    BoardInfoRecord board_info{};
    BoardSummaryRecord summary{};
    // When the report cannot be made, the result is JSON null. info_command tests for null and
    // then leaves out the clock, memory and cache lines.
    if (print_board_report(session, board_info, summary) != 0) return nullptr;
    const auto word = [&](std::size_t offset) { return record_u32(summary, offset); };
    return {{"board_name", summary_text(summary, kBsBoardName, kBsBoardNameSize)},
            {"core_clock_mhz", word(kBsCoreClockMhz)},
            {"memory_clock_mhz", word(kBsMemClockMhz)},
            {"ddr_size_mb", 2u << (word(kBsDdrSizeCode) & 31)},
            {"qdr_size_mb", word(kBsQdrSizeMb)},
            {"icache", cache_status_text(word(kBsIcacheStatus))},
            {"dcache", cache_status_text(word(kBsDcacheStatus))}};
}

// Gives words for 0 to 4 and "several" from 5 up. The warnings call it only with counts of 2 or
// more.
const char* count_word(std::size_t count) {
    static const char* const words[] = {"no", "one", "two", "three", "four"};
    return count < 5 ? words[count] : "several";
}

// "Warning: CV_NIC and CV_NIC1 are two boards with one serial number
// MX7A0001" for every serial number that more than one board carries (by
// their first ports); clones cannot be told apart by serial: name them by
// device.
std::vector<std::string> shared_serial_warnings(const std::vector<BoardEntry>& boards) {
    std::vector<std::string> warnings;
    std::vector<bool> reported(boards.size(), false);
    // `reported` marks boards already named in an earlier group, so each shared serial is warned
    // about once, starting from its first board in inventory order. Unreadable boards and invalid
    // or empty serials never start a group.
    for (std::size_t a = 0; a < boards.size(); ++a) {
        if (reported[a] || !boards[a].readable || !serial_is_valid(boards[a].user_area) || boards[a].serial().empty())
            continue;
        std::vector<std::string> names{boards[a].ports.front().device_name};
        // A later board only has to be readable and carry the same serial as board `a`. Since
        // `a`'s serial has already passed the validity checks, equality is enough.
        for (std::size_t b = a + 1; b < boards.size(); ++b)
            if (boards[b].readable && boards[b].serial() == boards[a].serial()) {
                names.push_back(boards[b].ports.front().device_name);
                reported[b] = true;
            }
        // A serial that only one board carries gives no warning.
        if (names.size() < 2) continue;
        std::string list;
        for (std::size_t k = 0; k < names.size(); ++k)
            list += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
        warnings.push_back(format("Warning: %s are %s boards with one serial number %s", list.c_str(),
                                  count_word(names.size()), boards[a].serial().c_str()));
    }
    return warnings;
}

// Why `name` cannot become a new backup file; empty when it can. A
// symbolic link is refused even when it points nowhere: the backup would
// land wherever it points.
std::string backup_target_problem(const std::string& name) {
    std::error_code error;
    // symlink_status does not follow the link, so a dangling link is still seen as a link. The
    // error code is not examined: a status that cannot be determined counts as not existing, and
    // the function returns empty.
    const std::filesystem::file_status status = std::filesystem::symlink_status(name, error);
    if (std::filesystem::is_symlink(status)) return name + " is a symbolic link: name a new file";
    if (std::filesystem::is_directory(status)) return name + " is a directory: name a new file";
    if (std::filesystem::exists(status)) return name + " exists already";
    return {};
}

// A board whose records could not be read for another reason than
// another program holding it, or nullptr.
const BoardEntry* first_unread_board(const std::vector<BoardEntry>& boards) {
    // An empty `in_use` separates a real read failure from a board that another program holds.
    // Only the former makes list's output incomplete.
    for (const BoardEntry& board : boards)
        if (!board.readable && board.in_use.empty()) return &board;
    return nullptr;
}

// Which sectors (plain MD5s) and identity areas of the board's flash
// differ from a file's 4 MiB: what diff and verify FILE report.
struct FileDifference {
    std::vector<int> sectors;
    IdentityComparison identity;
    // True when at least one sector or one identity area differs. diff and verify set kExitDiffers
    // from this.
    bool any() const {
        return !sectors.empty() || identity.serial_differs || identity.macs_differ || identity.vpd_differs ||
               identity.reserved_differs;
    }
};

// Sectors are compared by their digests, one per sector of each 4 MiB buffer. `sectors` holds the
// numbers of the sectors whose digests differ.
FileDifference difference_from(const FlashBytes& flash, const FlashBytes& file) {
    return {differing_sectors(sector_digests(flash.data()), sector_digests(file.data())),
            compare_identity(flash.data(), file.data())};
}

// The difference's fields and lines added to `outcome`.
void report_difference(const FileDifference& difference, const std::string& file, Outcome& outcome) {
    // Appends to `outcome` rather than replacing it. verify has already written its digest line,
    // while diff starts from an empty outcome.
    const IdentityComparison& identity = difference.identity;
    outcome.fields["file"] = file;
    outcome.fields["differing_sectors"] = difference.sectors;
    outcome.fields["identity"] = {{"serial_differs", identity.serial_differs},
                                  {"macs_differ", identity.macs_differ},
                                  {"vpd_differs", identity.vpd_differs},
                                  {"reserved_differs", identity.reserved_differs}};
    auto yes_no = [](bool b) { return b ? "differs" : "same"; };
    outcome.text += format("Sectors that differ: %s\n", sector_list_text(difference.sectors).c_str());
    outcome.text += format("Serial number: %s\nMAC addresses: %s\nVPD area: %s\nReserved area: %s\n",
                           yes_no(identity.serial_differs), yes_no(identity.macs_differ),
                           yes_no(identity.vpd_differs), yes_no(identity.reserved_differs));
}

}  // namespace

// Gives "none" for an empty list, otherwise the numbers joined by commas, as in "3, 7, 12".
std::string sector_list_text(const std::vector<int>& sectors) {
    if (sectors.empty()) return "none";
    std::string text;
    for (int sector : sectors) text += (text.empty() ? "" : ", ") + std::to_string(sector);
    return text;
}

// Every board in the inventory is listed, including unreadable ones and ones held by another
// program. The JSON entries and the console lines are built together in one pass.
Outcome list_command(const Context& ctx) {
    Outcome outcome;
    json boards = json::array();
    for (const BoardEntry& board : ctx.boards) {
        json entry = board_json(board);
        entry["ports"] = json::array();
        outcome.text += board_heading(board);
        if (!board.in_use.empty()) {
            entry["in_use"] = board.in_use;
            outcome.text += "  " + board.in_use + "\n";
        }
        for (const PortEntry& port : board.ports) {
            // Each port's link is queried through the driver once, and the result serves both the
            // JSON and the text.
            const std::string link = link_text(ctx.session, port.device);
            entry["ports"].push_back(port_json(port, link));
            outcome.text += format("  %-8s device %d  port %d  %s  link %-4s  %s\n", port.device_name.c_str(),
                                   port.device, port.port_number, mac_colon_text(port.mac).c_str(), link.c_str(),
                                   port.adapter_name.c_str());
        }
        boards.push_back(entry);
    }
    // With no boards the whole outcome is replaced by no_adapter's. When the driver was reached,
    // its text is replaced by the plain message. The `boards` and `warnings` fields are still set
    // afterwards, both as empty arrays.
    if (ctx.boards.empty()) {
        outcome = no_adapter(ctx.driver_unreachable);
        if (!ctx.driver_unreachable) outcome.text = "No adapter found.\n";
    } else if (const BoardEntry* unread = first_unread_board(ctx.boards)) {
        // Listed as far as it was read; a script must not take it for whole.
        outcome.result = result::kFlashReadFailed;
        outcome.status = kExitUnreachable;
        outcome.error = "the flash records of " + unread->ports.front().device_name + " could not be read";
    }
    outcome.fields["boards"] = boards;
    // Shared-serial warnings go to `notice`, not to `text` or `error`, and the result code is left
    // unchanged.
    const std::vector<std::string> warnings = shared_serial_warnings(ctx.boards);
    outcome.fields["warnings"] = warnings;
    for (const std::string& warning : warnings) outcome.notice += warning + "\n";
    return outcome;
}

Outcome info_command(const Context& ctx, int device) {
    // Both lookups are dereferenced unchecked, so `device` must be a port present in `ctx.boards`.
    const BoardEntry& board = *board_of(device, ctx.boards);
    const PortEntry& port = *port_of(device, ctx.boards);
    if (bind_exact_adapter(ctx.session, device) != 0) return read_failure(result::kFailed);
    // The claim is held for the rest of the function. Every register read, the sensor read and the
    // board report happen under it.
    const BoardClaim claim(ctx.session, ClaimNotice::quiet);
    if (!claim.held()) return board_in_use(claim.refusal());
    Outcome outcome;
    json fields = board_json(board);
    fields["port"] = port_json(port, link_text(ctx.session, device));
    fields["board_revision"] = record_u32(board.board_info, kBiBoardRevision);
    std::uint32_t revision = 0;
    // A failed register read gives "unknown". Otherwise the masked revision is combined with the
    // qualifier from the board-info record.
    const bool revision_read = read_register(ctx.session, kRegChipRevision, revision) == 0;
    fields["chip_revision"] = revision_read ? chip_revision_text(revision & kChipRevisionMask,
                                                                 record_u32(board.board_info, kBiRevisionQualifier))
                                            : "unknown";
    fields["crystal_mhz"] = record_u32(board.board_info, kBiCrystalMhz);
    fields["macs"] = board_port_macs(board);
    fields["running_firmware"] = running_firmware(ctx.session);
    std::uint32_t temperature = 0;
    if (read_sensor_temperature(ctx.session, temperature))
        fields["temperature_c"] = temperature;
    else
        fields["temperature_c"] = nullptr;
    // The state comes from the link text already queried for the port, not from a second query.
    fields["state"] = fields["port"]["link"] == "up" ? "link up" : "link down";
    fields["report"] = board_report_json(ctx.session);
    outcome.text = board_heading(board);
    outcome.text += format("Port            : %s (device %d, port %d, %s)\n", port.device_name.c_str(), device,
                           port.port_number, port.adapter_name.c_str());
    // The text lines read their values back from `fields`, so the console output and the JSON
    // always agree.
    outcome.text += format("Board revision  : %u\n", fields["board_revision"].get<unsigned>());
    outcome.text += format("Chip revision   : %s\n", fields["chip_revision"].get<std::string>().c_str());
    outcome.text += format("Crystal         : %u MHz\n", fields["crystal_mhz"].get<unsigned>());
    outcome.text += format("Running firmware: %s\n", fields["running_firmware"].get<std::string>().c_str());
    for (const auto& mac : fields["macs"]) outcome.text += "MAC address     : " + mac.get<std::string>() + "\n";
    // The null test on the field picks the line. The value printed is the local `temperature` the
    // sensor filled in.
    outcome.text += fields["temperature_c"].is_null()
                        ? std::string("Temperature     : unknown\n")
                        : format("Temperature     : %u C\n", unsigned(temperature));
    outcome.text += "State           : " + fields["state"].get<std::string>() + "\n";
    if (const json& report = fields["report"]; !report.is_null())
        outcome.text += format("Clocks          : core %u MHz, memory %u MHz\nMemories        : DDR %u MB, QDR %u MB\n",
                               report["core_clock_mhz"].get<unsigned>(), report["memory_clock_mhz"].get<unsigned>(),
                               report["ddr_size_mb"].get<unsigned>(), report["qdr_size_mb"].get<unsigned>()) +
                        format("Caches          : instruction %s, data %s\n",
                               report["icache"].get<std::string>().c_str(), report["dcache"].get<std::string>().c_str());
    // Replaces the outcome's fields wholesale with the document built above.
    outcome.fields = fields;
    return outcome;
}

// With FILE the flash is also compared with the file: 13 when the board
// fails its own check (whatever the file holds), else 6 when it differs
// from the file, 0 when it verifies and equals it.
Outcome verify_command(const Context& ctx, int device) {
    const std::string& file = ctx.inv.file;
    FlashBytes image;
    // The file is read and checked before the board is touched, so a bad file is refused without
    // binding or claiming the board.
    if (!file.empty() && !read_image_file(file, image))
        return refusal("verify: " + file + " is not a readable 4 MiB file");
    FlashBytes flash;
    std::string in_use;
    const std::int32_t read = read_device_flash(ctx.session, device, flash, in_use);
    if (read != 0) return read_failure(read, in_use);
    Outcome outcome;
    // Each sector of the flash is checked against its own stored digest. `bad` lists the sectors
    // that fail.
    const std::vector<int> bad = sectors_failing_digest(flash);
    outcome.result = bad.empty() ? result::kOk : result::kDigestMismatch;
    outcome.fields["device"] = device;
    outcome.fields["bad_sectors"] = bad;
    outcome.text = bad.empty() ? format("%s: every sector matches its digest\n", interface_name(device).c_str())
                               : format("%s: bad sectors: %s\n", interface_name(device).c_str(),
                                        sector_list_text(bad).c_str());
    // Without FILE the result is just the board's own digest check.
    if (file.empty()) return outcome;
    const FileDifference difference = difference_from(flash, image);
    outcome.text += "Compared with " + file + ":\n";
    report_difference(difference, file, outcome);
    // The file comparison is reported even when sectors are bad. kExitDiffers is set only when the
    // board passes its own check, so kDigestMismatch stays the reported failure otherwise.
    if (bad.empty() && difference.any()) {
        outcome.status = kExitDiffers;
        outcome.error = "the board verifies but differs from " + file;
    }
    return outcome;
}

Outcome backup_command(const Context& ctx, int device, const std::string& file) {
    const BoardEntry& board = *board_of(device, ctx.boards);
    // Only an explicit file name is checked here, before the flash is read, so an unusable name
    // costs no read. Default names are left to write_new_file's attempts.
    if (!file.empty())
        if (const std::string problem = backup_target_problem(file); !problem.empty())
            return refusal("backup: " + problem);
    FlashBytes flash;
    std::string in_use;
    const std::int32_t read = read_device_flash(ctx.session, device, flash, in_use);
    if (read != 0) return read_failure(read, in_use);
    // The default name is the update's; a second backup within one second
    // (or a clone's) takes its "_2", "_3", ... form, as the update's do.
    const std::string default_name = backup_file_name_now(serial_field(board.user_area), board.firmware_version());
    // With an explicit file every attempt gives that same name, and only one attempt is allowed.
    // With the default name, attempt n gives its numbered form, up to kBackupNameAttempts tries.
    const auto name_for = [&](int attempt) { return file.empty() ? numbered_backup_name(default_name, attempt) : file; };
    Outcome outcome;
    std::string name, why;
    // write_new_file reports through `name` (the file actually written) and `why` (the failure
    // text). A result of 0 means success.
    outcome.result = write_new_file(name_for, file.empty() ? kBackupNameAttempts : 1, flash, name, why);
    outcome.fields["device"] = device;
    outcome.fields["file"] = name;
    // `bytes` is the flash size only on success. On failure both it and the reported failure text
    // reflect the failed write.
    outcome.fields["bytes"] = outcome.result == 0 ? flash.size() : 0;
    outcome.text = outcome.result == 0 ? format("Backup of %s written to %s and read back\n",
                                                interface_name(device).c_str(), name.c_str())
                                       : "adapterctl: " + why + "\n";
    return outcome;
}

Outcome diff_command(const Context& ctx, int device) {
    FlashBytes image;
    // A missing or unreadable FILE, or one of the wrong size, is refused before the board is read.
    if (!read_image_file(ctx.inv.file, image)) return refusal("diff: " + ctx.inv.file + " is not a readable 4 MiB file");
    FlashBytes flash;
    std::string in_use;
    const std::int32_t read = read_device_flash(ctx.session, device, flash, in_use);
    if (read != 0) return read_failure(read, in_use);
    // diff does no digest check of its own. Only the comparison with the file sets the exit
    // status.
    const FileDifference difference = difference_from(flash, image);
    Outcome outcome;
    outcome.fields["device"] = device;
    report_difference(difference, ctx.inv.file, outcome);
    if (difference.any()) {
        outcome.status = kExitDiffers;
        outcome.error = "the board differs from " + ctx.inv.file;
    }
    return outcome;
}

}  // namespace cv::ctl
