// update, restore, set-mac, update-bootrom and journal-apply: the suite's
// flows called as the library's exports call them, after the input is
// checked (a refused input sends no request that changes a board), a
// rehearsal on a clone of the board (unless --no-rehearse), the versions
// shown and the operator's consent.
#include <algorithm>
#include <cctype>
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
#include "flash_snapshot.h"
#include "flow_claim.h"
#include "flow_run.h"
#include "journal_apply.h"
#include "mac_journal.h"
#include "mac_programming.h"
#include "rehearsal.h"
#include "result_codes.h"
#include "rom_image.h"
#include "user_sector_journal.h"

namespace cv::ctl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Flow = std::function<std::int32_t()>;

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
    bool update_stages = false;
    Flow real;             // the flow as the real run calls it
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
};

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
    for (const std::string& journal : list_user_sector_journals()) request.inputs.push_back(journal);
    for (const std::string& journal : list_mac_journals()) request.inputs.push_back(journal);
    RehearsalReport report;
    const std::int32_t ignored = run_flow(
        [&] {
            report = rehearse(request);
            return report.result;
        },
        {"rehearsal", plan.update_stages, true}, ctx.log);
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
    if (ctx.inv.rehearse) return true;
    if (outcome.result == 0) return false;
    outcome.text += "The rehearsal failed: the board was not changed.\n";
    return true;
}

// The flow on the real board, with the backup it wrote. The board's claim
// is taken on the flow's own thread and held until the flow ends.
void run_for_real(const Context& ctx, int device, const FlowPlan& plan, Outcome& outcome) {
    std::string in_use;
    const Flow claimed = [&] {
        if (bind_exact_adapter(device) != 0) return result::kFailed;
        const FlowClaim claim(ClaimNotice::quiet);
        if (!claim.held()) {
            in_use = claim.refusal();
            return claim.result();
        }
        return plan.real();
    };
    outcome.result = run_flow(claimed, {plan.title, plan.update_stages}, ctx.log);
    if (!in_use.empty()) note_board_in_use(outcome, in_use);
    if (!plan.backup_written->empty()) outcome.fields["backup_file"] = *plan.backup_written;
    outcome.text += format("%s: result %d (%s)\n", plan.title.c_str(), int(outcome.result),
                           result::meaning_of(outcome.result));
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

bool is_mac_text(const std::string& text) {
    if (text.size() != kMacTextLength) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

MacAddress mac_of_text(const std::string& text) {
    MacAddress mac{};
    for (std::size_t i = 0; i < mac.size(); ++i) mac[i] = std::uint8_t(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    return mac;
}

// The image directory the rehearsal passes: the real run's made absolute;
// without one, the working directory when it holds the board's image (the
// rehearsal runs elsewhere), else none (BASEDIR).
std::string rehearsal_image_dir(const Context& ctx, const BoardEntry& board) {
    if (!ctx.inv.dir.empty()) return absolute_text(ctx.inv.dir);
    std::string name;
    if (get_rom_image_name(board.board_type(), serial_field(board.user_area), name) != 0) return {};
    std::error_code error;
    return fs::exists(name, error) ? fs::current_path(error).string() : std::string();
}

std::int32_t update_flow(int device, const std::string& dir, std::string* backup_written) {
    if (bind_exact_adapter(device) != 0) return result::kFailed;
    const char* directory = dir.empty() ? nullptr : dir.c_str();
    const std::int32_t check = check_rom_image(directory);
    if (check != 0) return check;
    return run_flash_update(directory, backup_written);
}

// The image check ahead of the question, under the board's claim (released
// before the question): true when the image fits the board; `in_use` is
// set when another program holds the board.
bool image_fits_board(int device, const std::string& dir, std::string& in_use) {
    if (bind_exact_adapter(device) != 0) return false;
    const BoardClaim claim(ClaimNotice::quiet);
    if (!claim.held()) {
        in_use = claim.refusal();
        return false;
    }
    return check_rom_image(dir.empty() ? nullptr : dir.c_str()) == 0;
}

// What a boot-ROM descriptor holds for the board: the files it names and
// the version it installs (empty when it gives none or cannot be read).
struct DescriptorContent {
    std::vector<std::string> files;
    std::string version;
};

DescriptorContent descriptor_content(const std::string& descriptor, std::uint32_t board_type) {
    DescriptorContent content;
    DescriptorBlock block;
    if (read_descriptor(descriptor.c_str(), board_type, block) != 0) return content;
    for (std::size_t i = 0; i < block.count; ++i) {
        const std::string name = block.records[i].name;
        if (name == kTokenFile) content.files.emplace_back(block.records[i].value);
        if (name == kTokenVersion) content.version = block.records[i].value;
    }
    return content;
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
    FlowPlan plan;
    plan.title = "update";
    plan.update_stages = true;
    const std::string dir = ctx.inv.dir;
    const std::string rehearsal_dir = rehearsal_image_dir(ctx, board);
    plan.real = [device, dir, written = plan.backup_written] { return update_flow(device, dir, written.get()); };
    plan.rehearsed = [device, rehearsal_dir] { return update_flow(device, rehearsal_dir, nullptr); };
    // The image check ahead of the question names the image's version; it
    // reads the board, so it waits for no other program's flow.
    plan.version_fields["firmware_on_board"] = version_text(board.firmware_version());
    std::string in_use;
    const bool image_fits = image_fits_board(device, dir, in_use);
    if (!in_use.empty()) return board_in_use(in_use);
    if (image_fits) {
        plan.versions = version_lines("Firmware version on board", board.firmware_version(), "Firmware version of image",
                                      last_image_version());
        plan.version_fields["firmware_of_image"] = version_text(last_image_version());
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
    plan.real = [device, file] {
        if (bind_exact_adapter(device) != 0) return result::kFailed;
        return restore_flash_from_file(file.c_str(), nullptr);
    };
    plan.rehearsed = [device, absolute] {
        if (bind_exact_adapter(device) != 0) return result::kFailed;
        return restore_flash_from_file(absolute.c_str(), nullptr);
    };
    plan.versions = version_lines("Firmware version on board", board.firmware_version(), "Firmware version of backup",
                                  record_u32(image, kImageVersionOffset));
    plan.version_fields = {{"firmware_on_board", version_text(board.firmware_version())},
                           {"firmware_of_backup", version_text(record_u32(image, kImageVersionOffset))}};
    return carry_out(ctx, device, plan);
}

Outcome set_mac_command(const Context& ctx, int device) {
    if (!is_mac_text(ctx.inv.mac)) return refusal("set-mac: " + ctx.inv.mac + " is not twelve hexadecimal digits");
    if (!validate_mac(mac_of_text(ctx.inv.mac)))
        return refusal("set-mac: " + ctx.inv.mac + " is a group address or all zeros");
    const PortEntry& port = *port_of(device, ctx.boards);
    FlowPlan plan;
    plan.title = "set-mac";
    const std::string mac = ctx.inv.mac;
    plan.real = [device, mac] {
        if (bind_exact_adapter(device) != 0) return result::kFailed;
        return set_mac_addr(device, mac.c_str());
    };
    plan.rehearsed = plan.real;
    plan.mac_port = port.port_number;
    plan.versions = format("MAC address of %s now : %s\nMAC address to program : %s\n", port.device_name.c_str(),
                           mac_colon_text(port.mac).c_str(), mac_colon_text(mac_of_text(mac)).c_str());
    plan.version_fields = {{"mac_now", mac_colon_text(port.mac)}, {"mac_to_program", mac_colon_text(mac_of_text(mac))}};
    return carry_out(ctx, device, plan);
}

Outcome update_bootrom_command(const Context& ctx, int device) {
    std::error_code error;
    if (!fs::is_regular_file(ctx.inv.descriptor, error))
        return refusal("update-bootrom: " + ctx.inv.descriptor + " is not a file");
    const BoardEntry& board = *board_of(device, ctx.boards);
    FlowPlan plan;
    plan.title = "update-bootrom";
    const std::string descriptor = ctx.inv.descriptor;
    const std::string absolute = absolute_text(descriptor);
    plan.real = [device, descriptor] {
        if (bind_exact_adapter(device) != 0) return result::kFailed;
        return run_bootrom_update(descriptor.c_str());
    };
    plan.rehearsed = [device, absolute] {
        if (bind_exact_adapter(device) != 0) return result::kFailed;
        return run_bootrom_update(absolute.c_str());
    };
    const DescriptorContent content = descriptor_content(descriptor, board.board_type());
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
    plan.real = [request] { return apply_user_sector_journal(request); };
    JournalApplyRequest rehearsed = request;
    rehearsed.journal = fs::path(request.journal).filename().string();
    plan.rehearsed = [rehearsed] { return apply_user_sector_journal(rehearsed); };
    plan.copies_by_file_name = {request.journal};
    plan.versions = format("Journal %s to sector 62 of %s\n", request.journal.c_str(), request.interface.c_str());
    return carry_out(ctx, device, plan);
}

}  // namespace cv::ctl
