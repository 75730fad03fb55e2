/*
 * Runs the journalapply command. It parses the command line, loads a sector 62 journal, selects
 * the adapter, holds the flow claim, reads sector 62 and the board's tie, and classifies what the
 * sector holds. It then judges whether the journal is tied to this board and written for the flash
 * as it is now, and shows all this. Finally it writes nothing, refuses, asks for confirmation or
 * rewrites the sector. A journal of this board in the working folder is removed once written.
 */
#include "journal_apply.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "adapter_selection.h"
#include "board_records.h"
#include "console_input.h"
#include "digest_rewrite.h"
#include "digest_table.h"
#include "flash_progress.h"
#include "flow_claim.h"
#include "maintenance_bracket.h"
#include "result_codes.h"
#include "user_sector_adoption.h"
#include "user_sector_journal.h"
#include "user_sector_rewrite.h"
#include "user_sector_tie.h"
#include "session.h"

namespace cv {
namespace {

constexpr std::size_t kShownSlots = 4;  // the boards have ports 0 to 3

const char kUsage[] =
    "usage: journalapply [--force [--yes]] JOURNAL INTERFACE\n"
    "Writes the sector 62 journal JOURNAL (user area, VPD and reserved area, as a cut rewrite\n"
    "left it in the working directory) to the adapter INTERFACE (CV_NIC, CV_NIC1, CV_NIC2 or\n"
    "CV_NIC3) and refreshes the digest of sector 62. It first shows what it will write and what\n"
    "sector 62 holds now. Without --force it writes only a journal tied to the board of that\n"
    "adapter, written for the flash as it is now, whose content the flash could still be\n"
    "programmed into.\n"
    "  --force  write it even so: a bare copy of the sector (a recovery file), an older journal,\n"
    "           a journal of another board or of the flash before a firmware update, or over a\n"
    "           sector that holds other data; it shows the serial number and MAC addresses it\n"
    "           replaces and those it writes, and asks first\n"
    "  --yes    with --force: write without asking\n"
    "Exit status 0 when written or already there; 1 on a usage error; 5 when refused without\n"
    "--force; 16 when the journal cannot be read; 18 when not confirmed; 23 for an invalid\n"
    "interface; otherwise the flash's result code.\n";

// How sector 62 relates to the journal: it already holds it, holds a partial rewrite toward it, or
// holds something else.
enum class SectorState { holds_journal, unfinished, other_data };

// Rebuilds the user area's bytes from its words through area_byte, one index at a time.
UserAreaRecord user_area_bytes(const UserSectorBuffers& areas) {
    UserAreaRecord bytes{};
    for (std::uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = area_byte(areas.user.data(), i);
    return bytes;
}

// `written` is the journal as it will be written (its digest slot made right).
SectorState sector_state(const UserSectorBuffers& flash, const UserSectorBuffers& journal,
                         const UserSectorBuffers& written) {
    // Either form counts as already written: the journal as stored, or with its digest slot set as
    // a rewrite stores it.
    if (flash == journal || flash == written) return SectorState::holds_journal;
    return unfinished_rewrite_of(flash, journal) ? SectorState::unfinished : SectorState::other_data;
}

template <std::size_t N>
std::size_t words_differing(const std::array<std::uint32_t, N>& a, const std::array<std::uint32_t, N>& b) {
    std::size_t count = 0;
    // Each differing position adds one; equal arrays give 0.
    for (std::size_t i = 0; i < N; ++i) count += a[i] != b[i];
    return count;
}

void show_area(Session& session, const char* label, std::size_t differing, std::size_t words) {
    if (differing == 0)
        std::fprintf(session.out, "%s: as on the flash\n", label);
    else
        std::fprintf(session.out, "%s: %u of %u words differ from the flash\n", label, unsigned(differing),
                     unsigned(words));
}

const char* state_text(SectorState state) {
    switch (state) {
        case SectorState::holds_journal: return "holds this journal already";
        case SectorState::unfinished: return "an unfinished rewrite that this journal completes";
        case SectorState::other_data: return "holds other data, which writing this journal replaces";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

// Empty when the journal is tied to the adapter's board; else why not.
std::string tie_verdict(JournalFormat format, const UserSectorJournal& journal, const BoardTie& board) {
    // A journal not in the tied format is refused for its format alone, and its tie is never
    // compared.
    if (format != JournalFormat::tied) return format_refusal(format);
    return tie_mismatch(journal.tie, board);
}

// Empty when the flash outside sector 62 is what the journal was written
// for; else why not. Hashes the flash.
std::string basis_verdict(Session& session, const UserSectorJournal& journal) {
    // Fresh digests of the flash go to basis_mismatch together with the journal's areas and
    // recorded basis.
    FlashDigestsNow flash;
    return basis_mismatch(session, journal.areas, journal.basis, flash);
}

std::string serial_shown(const UserSectorBuffers& areas) {
    const UserAreaRecord user = user_area_bytes(areas);
    const std::uint8_t* serial = user.data() + kUaSerialNumber;
    // An all-0xFF serial field reads as "erased" rather than going through serial_text.
    if (std::all_of(serial, serial + kSerialNumberSize, [](std::uint8_t b) { return b == 0xFF; })) return "erased";
    return serial_text(user);
}

// "serial number MX7A0001, MAC slot 0 00:0C:D7:00:10:01, ...".
std::string identity_text(const UserSectorBuffers& areas) {
    const UserAreaRecord user = user_area_bytes(areas);
    std::string text = "serial number " + serial_shown(areas);
    bool any_slot = false;
    for (std::size_t port = 0; port < kShownSlots; ++port) {
        const MacAddress mac = mac_from_slot(user, port);
        // Slots left all 0xFF are skipped; when every slot is, the text ends with ", no MAC slot".
        if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0xFF; })) continue;
        text += ", MAC slot " + std::to_string(port) + " " + mac_text(mac);
        any_slot = true;
    }
    return any_slot ? text : text + ", no MAC slot";
}

// The operator's word for a write that --force allows: "y" and a line end
// (or the end of input) is a yes; anything else, or no answer, a no.
bool confirmed(Session& session, const UserSectorBuffers& flash, const UserSectorBuffers& journal) {
    std::fprintf(session.out, "Replaces      : %s\n", identity_text(flash).c_str());
    std::fprintf(session.out, "Writes        : %s\n", identity_text(journal).c_str());
    std::fprintf(session.out, "Write it anyway? [y/N] ");
    std::fflush(session.out);
    const ConsoleInputOps& input = console_input();
    // Input typed before the prompt is dropped, so only an answer given to it counts.
    input.discard_pending();
    const int answer = input.read_char();
    // A second character is read only after a first that is neither a line end nor end of input.
    // So "y\n" is a yes, and so is "y" then end of input. "yes\n" is a no because its second
    // character is 'e', and a bare line end is a no.
    const int next = answer == kConsoleEndOfInput || answer == '\n' ? kConsoleEndOfInput : input.read_char();
    return (answer == 'y' || answer == 'Y') && (next == '\n' || next == kConsoleEndOfInput);
}

// Whom the journal was written for, from the two verdicts.
std::string written_for(const std::string& tie, const std::string& basis) {
    // A tie mismatch is named in place of a basis mismatch, which is added only for this board.
    if (!tie.empty()) return "not this board: " + tie;
    return basis.empty() ? "this board" : "this board, but " + basis;
}

void show(Session& session, const JournalApplyRequest& request, int port_number, const BoardTie& board,
          const std::string& written_for, const UserSectorJournal& journal, const UserSectorBuffers& flash,
          SectorState state) {
    std::fprintf(session.out, "Journal       : %s\n", request.journal.c_str());
    // No ports means the driver reports no board MAC for the current device.
    if (board.ports.empty())
        std::fprintf(session.out, "Adapter       : %s, port %d, no MAC address reported\n", request.interface.c_str(),
                     port_number);
    else
        std::fprintf(session.out, "Adapter       : %s, port %d, MAC %s\n", request.interface.c_str(), port_number,
                     mac_text(board.ports.front().mac).c_str());
    std::fprintf(session.out, "Written for   : %s\n", written_for.c_str());
    const UserAreaRecord user = user_area_bytes(journal.areas);
    std::fprintf(session.out, "Serial number : %s\n", serial_field(user).c_str());
    std::fprintf(session.out, "Firmware      : %s\n", version_text(record_u32(user, kUaFirmwareVersion)).c_str());
    std::fprintf(session.out, "Boot ROM      : %s\n", version_text(record_u32(user, kUaBootRomVersion)).c_str());
    for (std::size_t port = 0; port < kShownSlots; ++port) {
        const MacAddress mac = mac_from_slot(user, port);
        // A slot is shown unless all six of its bytes are 0xFF.
        if (std::any_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b != 0xFF; }))
            std::fprintf(session.out, "MAC slot %u    : %s\n", unsigned(port), mac_text(mac).c_str());
    }
    // The counts compare the journal's VPD and reserved words with the flash's, position by
    // position.
    show_area(session, "VPD area      ", words_differing(journal.areas.vpd, flash.vpd), kVpdWords);
    show_area(session, "Reserved area ", words_differing(journal.areas.reserved, flash.reserved), kReservedWords);
    std::fprintf(session.out, "Sector 62 now : %s\n", state_text(state));
}

// `code` after `reason` on standard error and in `why`.
std::int32_t fail_with(Session& session, std::int32_t code, const std::string& reason, std::string* why) {
    std::fprintf(session.err, "%s\n", reason.c_str());
    // `why` is optional; the reason always goes to standard error.
    if (why != nullptr) *why = reason;
    return code;
}

std::int32_t refuse(Session& session, const std::string& reason, std::string* why) {
    // A refusal exits with kJournalRefused and tells the operator how to override it.
    return fail_with(session, result::kJournalRefused, "Not written: " + reason + "; give --force to write it anyway",
                     why);
}

// Sector 62 rewritten from `areas` (the journal's, its own digest slot made
// right), under the write protection taken off and put back.
std::int32_t write_journal(Session& session, const JournalApplyRequest& request, UserSectorBuffers areas) {
    std::fprintf(session.out, "Writing sector 62 from %s...\n", request.journal.c_str());
    // Stays kProtectionStayedOn unless unprotect returns 0; the inner block ends the bracket
    // before the success line is printed.
    std::int32_t outcome = result::kProtectionStayedOn;
    {
        MaintenanceBracket bracket(session);
        if (bracket.unprotect("; sector 62 is left as it is") == 0) outcome = rewrite_user_sector(session, areas);
    }
    if (outcome == 0) std::fprintf(session.out, "Sector 62 written; its digest is refreshed.\n");
    return outcome;
}

}  // namespace

std::int32_t apply_user_sector_journal(Session& session, const JournalApplyRequest& request, std::string* why) {
    begin_progress_step(session, "Checking journal");
    UserSectorJournal journal;
    const JournalFormat format = load_user_sector_journal(session, request.journal, journal);
    // A damaged journal stops the flow before the interface is selected or the board is touched.
    if (format == JournalFormat::damaged)
        return fail_with(session, result::kFileError,
                         "Cannot use " + request.journal + ": it is missing, unreadable, or no sector 62 journal", why);
    int port_number = 0;
    // select_interface also sets port_number, which is shown later in the Adapter line.
    if (select_interface(session, request.interface.c_str(), &port_number) != 0)
        return fail_with(session, result::kInterfaceInvalid, "Interface '" + request.interface + "' is not valid", why);
    // From the first read to the last write, no other program at the board.
    const FlowClaim claim(session);
    if (!claim.held()) return claim.result();
    UserSectorBuffers flash;
    // Sector 62 and the tie are read under the claim. With a null areas pointer the tie carries
    // only the current port, which is what tie_mismatch compares.
    if (std::int32_t rc = read_user_sector_areas(session, flash)) return rc;
    BoardTie board;
    if (std::int32_t rc = read_board_tie(session, nullptr, board)) return rc;
    UserSectorBuffers written = journal.areas;
    // The copy gets its digest slot set, so it can be compared with the flash and written as it
    // is.
    store_user_sector_digest(written);
    const SectorState state = sector_state(flash, journal.areas, written);
    const std::string tie = tie_verdict(format, journal, board);
    // The whole flash is hashed only for a journal of this board that would be written.
    const std::string basis = tie.empty() && state != SectorState::holds_journal ? basis_verdict(session, journal) : "";
    // A tie reason wins over a basis reason; either one refuses the write.
    const std::string verdict = tie.empty() ? basis : tie;
    show(session, request, port_number, board, written_for(tie, basis), journal, flash, state);

    // A sector already holding the journal returns 0 before any verdict is weighed, even for an
    // untied journal.
    if (state == SectorState::holds_journal) {
        std::fprintf(session.out, "Nothing to write.\n");
        return 0;
    }
    // Without a verdict an unfinished rewrite is written straight away, but other data still needs
    // --force. For example, a tied journal for the current flash, applied over an unfinished
    // rewrite, needs no confirmation.
    const bool refused = !verdict.empty() || state == SectorState::other_data;
    if (refused && !request.force)
        return refuse(session, verdict.empty() ? "sector 62 holds other data" : verdict, why);
    // --yes, accepted only with --force, skips the question.
    if (refused && !request.yes && !confirmed(session, flash, journal.areas))
        return fail_with(session, result::kDeclined, "Not written: not confirmed", why);
    const std::int32_t result = write_journal(session, request, written);
    // This board's journal has done its work; another board's is never
    // removed, nor a file the operator keeps outside the working directory.
    if (result == 0 && verdict.empty() && is_working_folder_journal(session, request.journal))
        remove_user_sector_journal(session, request.journal);
    return result;
}

// Any loadable format counts, tied or not; only a damaged load returns false, and it leaves
// `content` as it was.
bool read_journal_content(Session& session, const std::string& path, JournalContent& content) {
    UserSectorJournal journal;
    if (load_user_sector_journal(session, path, journal) == JournalFormat::damaged) return false;
    const UserAreaRecord user = user_area_bytes(journal.areas);
    content.serial = serial_shown(journal.areas);
    content.firmware = version_text(record_u32(user, kUaFirmwareVersion));
    content.bootrom = version_text(record_u32(user, kUaBootRomVersion));
    content.macs.clear();
    for (std::size_t port = 0; port < kShownSlots; ++port) {
        const MacAddress mac = mac_from_slot(user, port);
        // Slots follow the same all-0xFF rule as the show step.
        if (std::any_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b != 0xFF; }))
            content.macs.emplace_back(int(port), mac_text(mac));
    }
    return true;
}

int journalapply_main(Session& session, int argc, const char* const* argv) {
    std::vector<std::string> operands;
    JournalApplyRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Help ends the parse at once with status 0, whatever came before it.
        if (argument == "-h" || argument == "--help") {
            std::fprintf(session.out, "%s", kUsage);
            return 0;
        }
        // Options may come anywhere. Every other argument, an unknown option included, becomes an
        // operand, so the count check below catches it.
        if (argument == "--force")
            request.force = true;
        else if (argument == "--yes")
            request.yes = true;
        else
            operands.push_back(argument);
    }
    if (operands.size() != 2) {
        std::fprintf(session.err, "journalapply: a journal file and an interface name are needed\n%s", kUsage);
        return kApplyUsageError;
    }
    if (request.yes && !request.force) {
        std::fprintf(session.err, "journalapply: --yes goes with --force\n%s", kUsage);
        return kApplyUsageError;
    }
    // The operands are taken as the journal path, then the interface name, in that order.
    request.journal = operands[0];
    request.interface = operands[1];
    return apply_user_sector_journal(session, request);
}

}  // namespace cv
