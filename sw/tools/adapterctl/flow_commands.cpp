// update, restore, set-mac, update-bootrom and journal-apply: the suite's
// flows called as the library's exports call them, after the input is
// checked (a refused input sends no request that changes a board), a
// rehearsal on a clone of the board (unless --no-rehearse), the versions
// shown and the operator's consent.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "adapter_selection.h"
#include "board_claim.h"
#include "boot_descriptor.h"
#include "bootrom_update.h"
#include "commands.h"
#include "confirmation.h"
#include "firmware_update.h"
#include "flash_backup.h"
#include "flash_layout.h"
#include "flash_snapshot.h"
#include "flow_claim.h"
#include "flow_run.h"
#include "journal_apply.h"
#include "mac_journal.h"
#include "mac_programming.h"
#include "rehearsal.h"
#include "result_codes.h"
#include "rom_image.h"
#include "target_resolution.h"
#include "update_skip.h"
#include "user_sector_journal.h"
#include "session.h"

namespace cv::ctl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Flow = std::function<std::int32_t(Session&)>;

std::string absolute_text(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.string();
}

std::vector<int> devices_of_board(int device, const Context& ctx) {
    std::vector<int> devices{device};
    for (const PortEntry& port : board_of(device, ctx.boards)->ports)
        if (port.device != device) devices.push_back(port.device);
    return devices;
}

json rehearsal_json(const RehearsalReport& report) {
    return {{"ran", report.ran},
            {"setup_error", report.setup_error},
            {"result", report.result},
            {"meaning", result::meaning_of(report.result)},
            {"stages", report.stages},
            {"changed_sectors", report.changed_sectors},
            {"identity_kept", report.identity_kept()},
            {"serial_kept", report.serial_kept},
            {"macs_kept", report.macs_kept},
            {"reserved_kept", report.reserved_kept},
            {"board_type_kept", report.board_type_kept},
            {"files_written", report.files_written},
            {"backup_file", report.backup_file},
            {"working_directory_writable", report.working_directory_writable}};
}

std::string rehearsal_text(const RehearsalReport& report) {
    if (!report.ran) return "Rehearsal: not run (" + report.setup_error + ")\n";
    std::string text = format("Rehearsal on a clone of the board: result %d (%s)\n", int(report.result),
                              result::meaning_of(report.result));
    for (const std::string& stage : report.stages) text += "  stage " + stage + "\n";
    text += "  sectors that would change: " + sector_list_text(report.changed_sectors) + "\n";
    text += format("  identity kept: %s (serial %s, MAC addresses %s, reserved area %s, board type %s)\n",
                   report.identity_kept() ? "yes" : "no", report.serial_kept ? "yes" : "no",
                   report.macs_kept ? "yes" : "no", report.reserved_kept ? "yes" : "no",
                   report.board_type_kept ? "yes" : "no");
    if (!report.backup_file.empty()) text += "  backup it would write: " + report.backup_file + "\n";
    if (!report.working_directory_writable) text += "  but the working directory takes no new file\n";
    for (const std::string& file : report.files_written)
        if (file != report.backup_file) text += "  file it would write: " + file + "\n";
    return text;
}

// What a rehearsal makes of the run: the flow's result when it failed; a
// flow that succeeded but would change the board's type (an image of
// another type under this type's name) 31, one that would lose the serial
// number, a MAC address or the reserved area -1 (unless writing them is
// the flow's purpose: a journal); -1 when the clone could not be made; 16
// when the run would write files the working directory cannot take.
std::int32_t rehearsal_verdict(const RehearsalReport& report, bool identity_may_change) {
    if (!report.ran) return report.board_in_use.empty() ? result::kFailed : result::kLockUnavailable;
    if (report.result != 0) return report.result;
    if (!report.working_directory_writable) return result::kFileError;
    if (!report.board_type_kept) return result::kUnusable;
    if (identity_may_change) return result::kOk;
    return report.identity_kept() ? result::kOk : result::kFailed;
}

struct FlowPlan {
    std::string title;
    Flow real;             // the flow as the real run calls it, on the Session it is given
    Flow rehearsed;        // the same with paths made absolute
    int mac_port = -1;
    std::vector<std::string> inputs;
    std::vector<std::string> copies_by_file_name;  // see RehearsalRequest
    std::string versions;  // shown before the question
    json version_fields = json::object();
    // The flow writes the user sector the operator chose (a journal): the
    // serial number, MAC addresses and reserved area may change with it.
    bool identity_may_change = false;
    // The name of the full backup the real run wrote, filled by the flow
    // (the update) itself: the folder may hold other programs' backups.
    std::shared_ptr<std::string> backup_written = std::make_shared<std::string>();
    // Why the real run refused or failed, when the flow names it (its
    // console lines go to the log).
    std::shared_ptr<std::string> reason = std::make_shared<std::string>();
};

// The flow's own reason for a failure, when it named one.
void note_reason(const FlowPlan& plan, Outcome& outcome) {
    if (outcome.result == 0 || plan.reason->empty()) return;
    outcome.error = *plan.reason;
    outcome.text += "  " + *plan.reason + "\n";
}

RehearsalReport rehearse_plan(const Context& ctx, int device, const FlowPlan& plan) {
    RehearsalRequest request;
    request.devices = devices_of_board(device, ctx);
    request.flow = plan.rehearsed;
    request.mac_port = plan.mac_port;
    request.console_log = ctx.log;
    request.inputs = plan.inputs;
    request.copies_by_file_name = plan.copies_by_file_name;
    // The sector 62 journals the real run would find (an interrupted
    // rewrite's among them) and the MAC journals a restore reads are the
    // rehearsal's too.
    for (const std::string& journal : list_user_sector_journals(ctx.session)) request.inputs.push_back(journal);
    for (const std::string& journal : list_mac_journals(ctx.session)) request.inputs.push_back(journal);
    RehearsalReport report;
    // The rehearsal's progress is heard through the program's Session.
    const std::int32_t ignored = run_flow(
        ctx.session,
        [&] {
            report = rehearse(ctx.session, request);
            return report.result;
        },
        {plan.title, device, true, progress_mode(ctx.inv.progress)});
    static_cast<void>(ignored);  // the report holds the result
    return report;
}

// Rehearses unless --no-rehearse; true when the run ends there (a
// rehearsal only, or one that failed).
bool rehearsal_ends_run(const Context& ctx, int device, const FlowPlan& plan, Outcome& outcome) {
    if (ctx.inv.no_rehearse) return false;
    const RehearsalReport report = rehearse_plan(ctx, device, plan);
    outcome.fields["rehearsal"] = rehearsal_json(report);
    outcome.text += rehearsal_text(report);
    outcome.result = rehearsal_verdict(report, plan.identity_may_change);
    if (!report.board_in_use.empty()) note_board_in_use(outcome, report.board_in_use);
    note_reason(plan, outcome);
    if (ctx.inv.rehearse) return true;
    if (outcome.result == 0) return false;
    outcome.text += "The rehearsal failed: the board was not changed.\n";
    return true;
}

// The flow on the real board, with the backup it wrote. The board's claim
// is taken on the flow's own thread and held until the flow ends.
void run_for_real(const Context& ctx, int device, const FlowPlan& plan, Outcome& outcome) {
    std::string in_use;
    const std::function<std::int32_t()> claimed = [&] {
        if (bind_exact_adapter(ctx.session, device) != 0) return result::kFailed;
        const FlowClaim claim(ctx.session, ClaimNotice::quiet);
        if (!claim.held()) {
            in_use = claim.refusal();
            return claim.result();
        }
        return plan.real(ctx.session);
    };
    outcome.result =
        run_flow(ctx.session, claimed, {plan.title, device, false, progress_mode(ctx.inv.progress)});
    if (!in_use.empty()) note_board_in_use(outcome, in_use);
    if (!plan.backup_written->empty()) outcome.fields["backup_file"] = *plan.backup_written;
    outcome.text += format("%s: result %d (%s)\n", plan.title.c_str(), int(outcome.result),
                           result::meaning_of(outcome.result));
    note_reason(plan, outcome);
}

// Rehearsal, consent, real run. The terminal is opened first: without one
// (and without --yes) the run stops before any work.
Outcome carry_out(const Context& ctx, int device, const FlowPlan& plan) {
    Outcome outcome;
    outcome.fields["device"] = device;
    outcome.fields.update(plan.version_fields);
    std::unique_ptr<OperatorTerminal> terminal;
    if (!ctx.inv.yes && !ctx.inv.rehearse) {
        terminal = OperatorTerminal::open();
        if (!terminal) return no_terminal_to_ask();
    }
    if (rehearsal_ends_run(ctx, device, plan, outcome)) return outcome;
    if (terminal) {
        // The question shows the rehearsal's report; the final text need not.
        const bool consent = terminal->ask(outcome.text + plan.versions);
        outcome.text.clear();
        if (!consent) {
            outcome.result = result::kDeclined;
            outcome.text = "Declined: the board was not changed.\n";
            return outcome;
        }
    } else {
        outcome.text += plan.versions;
    }
    run_for_real(ctx, device, plan, outcome);
    return outcome;
}

std::string version_lines(const char* board_label, std::uint32_t board, const char* other_label, std::uint32_t other) {
    return format("%-26s: %s\n%-26s: %s\n", board_label, version_text(board).c_str(), other_label,
                  version_text(other).c_str());
}

// Twelve upper-case hex digits, the form the flow takes.
std::string mac_bare_text(const MacAddress& mac) {
    std::string text;
    for (std::uint8_t byte : mac) text += format("%02X", unsigned(byte));
    return text;
}

// The port other than `device` whose reported MAC address is `mac`, on
// any board; nullptr when none carries it.
const PortEntry* other_port_with_mac(const MacAddress& mac, int device, const std::vector<BoardEntry>& boards) {
    for (const BoardEntry& board : boards)
        for (const PortEntry& port : board.ports)
            if (port.device != device && port.mac == mac) return &port;
    return nullptr;
}

// The image directory the rehearsal passes: the real run's made absolute;
// without one, the working directory when it holds the board's image (the
// rehearsal runs elsewhere), else none (BASEDIR).
std::string rehearsal_image_dir(const Context& ctx, const BoardEntry& board) {
    if (!ctx.inv.dir.empty()) return absolute_text(ctx.inv.dir);
    std::string name;
    if (get_rom_image_name(ctx.session, board.board_type(), serial_field(board.user_area), name) != 0) return {};
    std::error_code error;
    return fs::exists(name, error) ? fs::current_path(error).string() : std::string();
}

std::int32_t update_flow(Session& session, int device, const std::string& dir, std::string* backup_written) {
    if (bind_exact_adapter(session, device) != 0) return result::kFailed;
    return update_firmware(session, dir.empty() ? nullptr : dir.c_str(), backup_written);
}

// The image check ahead of the question, taken under the board's claim
// (released before the question), with what the invocation's skip rules
// make of it while the claim is held.
struct ImageCheck {
    std::int32_t code = result::kFailed;       // check_rom_image's
    std::uint32_t board_firmware = kNoVersion; // the flash's, read under the claim
    std::uint32_t image_firmware = 0;          // the image's, after a successful check
    std::string in_use;                        // another program holds the board
    std::string skipped;                       // kSkippedCurrent, kSkippedNoImage or empty
};

ImageCheck check_image_for_board(const Context& ctx, const BoardEntry& board, int device) {
    ImageCheck check;
    if (bind_exact_adapter(ctx.session, device) != 0) return check;
    const BoardClaim claim(ctx.session, ClaimNotice::quiet);
    if (!claim.held()) {
        check.in_use = claim.refusal();
        return check;
    }
    UserAreaRecord user_area{};
    if (read_user_area(ctx.session, user_area) != 0) return check;
    check.board_firmware = record_u32(user_area, kUaFirmwareVersion);
    const std::string& dir = ctx.inv.dir;
    const CheckedImage image = check_rom_image(ctx.session, dir.empty() ? nullptr : dir.c_str());
    check.code = image.code;
    check.image_firmware = image.version;
    if (check.code == 0 && firmware_is_current(ctx.inv, check.board_firmware, check.image_firmware))
        check.skipped = kSkippedCurrent;
    else if (ctx.inv.skip_missing_image &&
             image_is_missing(ctx.session, check.code, dir, board.board_type(), serial_field(user_area)))
        check.skipped = kSkippedNoImage;
    return check;
}

// A board the skip rules leave alone: nothing was written to it.
Outcome skipped_update(int device, const std::string& dir, const ImageCheck& check) {
    Outcome outcome;
    outcome.fields["device"] = device;
    outcome.fields["firmware_on_board"] = version_text(check.board_firmware);
    outcome.fields["skipped"] = check.skipped;
    const std::string name = interface_name(device);
    if (check.skipped == kSkippedCurrent) {
        outcome.fields["firmware_of_image"] = version_text(check.image_firmware);
        outcome.text = format("%s: firmware %s is current (image %s); skipped\n", name.c_str(),
                              version_text(check.board_firmware).c_str(), version_text(check.image_firmware).c_str());
    } else {
        outcome.fields["image_check_result"] = check.code;
        const std::string where = dir.empty() ? std::string() : " in " + dir;
        outcome.text = format("%s: no image for this board%s (result %d); skipped\n", name.c_str(), where.c_str(),
                              int(check.code));
    }
    return outcome;
}

// What a boot-ROM descriptor holds for the board, read once: the files it
// names, the version it installs (empty when it gives none or cannot be
// read), and a file that does not fit in sector 0 at its address, as the
// flow would find it before writing anything (empty when each fits, or
// when the flow refuses the descriptor for another reason, a missing file
// or a line it refuses, and says so itself).
struct DescriptorContent {
    std::vector<std::string> files;
    std::string version;
    std::string fit_problem;
};

std::string fit_problem_of(const DescriptorBlock& block) {
    for (std::size_t i = kFirstPairRecord; i + 1 < block.count; i += 2) {
        const TokenRecord& address = block.records[i];
        const TokenRecord& file = block.records[i + 1];
        if (std::string(address.name) != kTokenAddress || std::string(file.name) != kTokenFile) return {};
        std::error_code error;
        const std::uintmax_t size = fs::is_regular_file(file.value, error) ? fs::file_size(file.value, error) : 0;
        if (error || size == 0) continue;
        if (!boot_file_fits(address.number, std::int64_t(size)))
            return format("%s (%llu bytes) at addr=%s does not fit in sector 0: a file must end before 0x%llX",
                          file.value, static_cast<unsigned long long>(size), address.value,
                          static_cast<unsigned long long>(kBootFileLimit));
    }
    return {};
}

DescriptorContent descriptor_content(Session& session, const std::string& descriptor, std::uint32_t board_type) {
    DescriptorContent content;
    DescriptorBlock block;
    if (read_descriptor(session, descriptor.c_str(), board_type, block) != 0) return content;
    for (std::size_t i = 0; i < block.count; ++i) {
        const std::string name = block.records[i].name;
        if (name == kTokenFile) content.files.emplace_back(block.records[i].value);
        if (name == kTokenVersion) content.version = block.records[i].value;
    }
    content.fit_problem = fit_problem_of(block);
    return content;
}

// What journal-apply will write, for the question and the document: the
// journal's serial number, the MAC address of each port it records and
// the sector it rewrites.
std::string journal_plan_text(Session& session, const JournalApplyRequest& request, json& fields) {
    std::string text = format("Journal                   : %s to %s\n", request.journal.c_str(),
                              request.interface.c_str());
    json journal = {{"file", request.journal}, {"sectors", {kUserSector}}};
    JournalContent content;
    if (read_journal_content(session, request.journal, content)) {
        text += format("Serial number of journal  : %s\n", content.serial.c_str());
        json macs = json::array();
        for (const auto& [port, mac] : content.macs) {
            text += format("MAC address of port %d     : %s\n", port, mac.c_str());
            macs.push_back({{"port", port}, {"mac", mac}});
        }
        journal["serial"] = content.serial;
        journal["macs"] = macs;
        journal["firmware"] = content.firmware;
        journal["bootrom"] = content.bootrom;
    }
    text += format("Writes                    : sector %d (serial number, MAC addresses, VPD and reserved "
                   "area) and its digest\n",
                   kUserSector);
    if (request.force) text += "Forced                    : written even when not tied to the flash as it is now\n";
    fields["journal"] = journal;
    return text;
}

}  // namespace

bool question_unaskable(const Context& ctx) {
    return !ctx.inv.yes && !ctx.inv.rehearse && OperatorTerminal::open() == nullptr;
}

Outcome no_terminal_to_ask() {
    Outcome outcome;
    outcome.result = result::kDeclined;
    outcome.error = kNoTerminalMessage;
    outcome.notice = std::string("adapterctl: ") + kNoTerminalMessage + "\n";
    return outcome;
}

// The image directory was checked once for the command line (run_command).
Outcome update_command(const Context& ctx, int device) {
    // Before the image check: nothing is read from a board that cannot be changed.
    if (question_unaskable(ctx)) return no_terminal_to_ask();
    const BoardEntry& board = *board_of(device, ctx.boards);
    // The image check ahead of the question names the image's version and
    // decides whether the board is skipped; it reads the board, so it
    // waits for no other program's flow.
    const ImageCheck check = check_image_for_board(ctx, board, device);
    if (!check.in_use.empty()) return board_in_use(check.in_use);
    if (!check.skipped.empty()) return skipped_update(device, ctx.inv.dir, check);
    FlowPlan plan;
    plan.title = "update";
    const std::string dir = ctx.inv.dir;
    const std::string rehearsal_dir = rehearsal_image_dir(ctx, board);
    plan.real = [device, dir, written = plan.backup_written](Session& session) {
        return update_flow(session, device, dir, written.get());
    };
    plan.rehearsed = [device, rehearsal_dir](Session& session) {
        return update_flow(session, device, rehearsal_dir, nullptr);
    };
    plan.version_fields["firmware_on_board"] = version_text(board.firmware_version());
    if (check.code == 0) {
        plan.versions = version_lines("Firmware version on board", board.firmware_version(), "Firmware version of image",
                                      check.image_firmware);
        plan.version_fields["firmware_of_image"] = version_text(check.image_firmware);
    } else {
        plan.versions = format("Firmware version on board : %s\n", version_text(board.firmware_version()).c_str());
    }
    return carry_out(ctx, device, plan);
}

Outcome restore_command(const Context& ctx, int device) {
    FlashBytes image;
    if (!read_image_file(ctx.inv.file, image)) return refusal("restore: " + ctx.inv.file + " is not a readable 4 MiB file");
    const BoardEntry& board = *board_of(device, ctx.boards);
    FlowPlan plan;
    plan.title = "restore";
    const std::string file = ctx.inv.file;
    const std::string absolute = absolute_text(file);
    plan.real = [device, file](Session& session) {
        if (bind_exact_adapter(session, device) != 0) return result::kFailed;
        return restore_flash_from_file(session, file.c_str(), nullptr);
    };
    plan.rehearsed = [device, absolute](Session& session) {
        if (bind_exact_adapter(session, device) != 0) return result::kFailed;
        return restore_flash_from_file(session, absolute.c_str(), nullptr);
    };
    plan.versions = version_lines("Firmware version on board", board.firmware_version(), "Firmware version of backup",
                                  record_u32(image, kImageVersionOffset));
    plan.version_fields = {{"firmware_on_board", version_text(board.firmware_version())},
                           {"firmware_of_backup", version_text(record_u32(image, kImageVersionOffset))}};
    return carry_out(ctx, device, plan);
}

Outcome set_mac_command(const Context& ctx, int device) {
    MacAddress new_mac{};
    if (!parse_mac_text(ctx.inv.mac, new_mac))
        return refusal("set-mac: " + ctx.inv.mac +
                       " is not a MAC address (twelve hex digits, with colons, dashes or bare)");
    if (!validate_mac(new_mac)) return refusal("set-mac: " + ctx.inv.mac + " is a group address or all zeros");
    const PortEntry* carrier = other_port_with_mac(new_mac, device, ctx.boards);
    if (carrier != nullptr && !ctx.inv.force)
        return refusal(format("set-mac: %s is the MAC address of %s (device %d) already; give --force to program it "
                              "anyway",
                              mac_colon_text(new_mac).c_str(), carrier->device_name.c_str(), carrier->device));
    const PortEntry& port = *port_of(device, ctx.boards);
    FlowPlan plan;
    plan.title = "set-mac";
    const std::string mac = mac_bare_text(new_mac);
    plan.real = [device, mac](Session& session) {
        if (bind_exact_adapter(session, device) != 0) return result::kFailed;
        return set_mac_addr(session, device, mac.c_str());
    };
    plan.rehearsed = plan.real;
    plan.mac_port = port.port_number;
    plan.versions = format("MAC address of %s now : %s\nMAC address to program : %s\n", port.device_name.c_str(),
                           mac_colon_text(port.mac).c_str(), mac_colon_text(new_mac).c_str());
    plan.version_fields = {{"mac_now", mac_colon_text(port.mac)}, {"mac_to_program", mac_colon_text(new_mac)}};
    return carry_out(ctx, device, plan);
}

Outcome update_bootrom_command(const Context& ctx, int device) {
    std::error_code error;
    if (!fs::is_regular_file(ctx.inv.descriptor, error))
        return refusal("update-bootrom: " + ctx.inv.descriptor + " is not a file");
    const BoardEntry& board = *board_of(device, ctx.boards);
    const DescriptorContent content = descriptor_content(ctx.session, ctx.inv.descriptor, board.board_type());
    // A bad address or size in the descriptor, not a missing file: 31.
    if (!content.fit_problem.empty()) {
        Outcome outcome;
        outcome.result = result::kUnusable;
        outcome.fields["device"] = device;
        outcome.error = "update-bootrom: " + content.fit_problem;
        outcome.text = "adapterctl: " + outcome.error + "\n";
        return outcome;
    }
    FlowPlan plan;
    plan.title = "update-bootrom";
    const std::string descriptor = ctx.inv.descriptor;
    const std::string absolute = absolute_text(descriptor);
    plan.real = [device, descriptor](Session& session) {
        if (bind_exact_adapter(session, device) != 0) return result::kFailed;
        return run_bootrom_update(session, descriptor.c_str());
    };
    plan.rehearsed = [device, absolute](Session& session) {
        if (bind_exact_adapter(session, device) != 0) return result::kFailed;
        return run_bootrom_update(session, absolute.c_str());
    };
    plan.inputs = content.files;
    const std::string on_board = version_text(board.bootrom_version());
    plan.versions = format("%-31s: %s\n", "Boot-ROM version on board", on_board.c_str());
    if (!content.version.empty())
        plan.versions += format("%-31s: %s\n", "Boot-ROM version of descriptor", content.version.c_str());
    plan.versions += format("%-31s: %s\n", "Descriptor", descriptor.c_str());
    plan.version_fields["bootrom_on_board"] = on_board;
    if (!content.version.empty()) plan.version_fields["bootrom_of_descriptor"] = content.version;
    return carry_out(ctx, device, plan);
}

// Rehearsed on a copy of the journal: the flow removes a journal it applied.
Outcome journal_apply_command(const Context& ctx, int device) {
    std::error_code error;
    if (!fs::is_regular_file(ctx.inv.journal, error))
        return refusal("journal-apply: " + ctx.inv.journal + " is not a file");
    FlowPlan plan;
    plan.title = "journal-apply";
    plan.identity_may_change = true;
    JournalApplyRequest request;
    request.journal = ctx.inv.journal;
    request.interface = interface_name(device);
    request.force = ctx.inv.force;
    request.yes = true;  // the operator's consent is the question of carry_out
    plan.real = [request, why = plan.reason](Session& session) {
        why->clear();
        return apply_user_sector_journal(session, request, why.get());
    };
    // The rehearsal works on a copy of the journal in its own folder.
    JournalApplyRequest rehearsed = request;
    rehearsed.journal = fs::path(request.journal).filename().string();
    plan.rehearsed = [rehearsed, why = plan.reason](Session& session) {
        why->clear();
        return apply_user_sector_journal(session, rehearsed, why.get());
    };
    plan.copies_by_file_name = {request.journal};
    plan.versions = journal_plan_text(ctx.session, request, plan.version_fields);
    return carry_out(ctx, device, plan);
}

}  // namespace cv::ctl
