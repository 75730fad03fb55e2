/*
 * Parses adapterctl's command line with CLI11 into one Invocation and a ParsedCommandLine that
 * tells the caller what to do. define_commands binds every subcommand's options to fields of that
 * Invocation and to help_topic, so both must stay alive until app.parse returns. After a
 * successful parse, finish reads which subcommand ran, applies the checks CLI11 cannot express,
 * and only then copies the Invocation out. CLI11's exceptions become values: help and version text
 * are handed back unprinted, while usage errors are printed here and carry status kUsageError.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "cv_version.h"

namespace cv::ctl {
namespace {

// One text is shared by every IFACE argument, so all commands describe the same accepted forms.
constexpr const char* kIfaceHelp =
    "a device number (0-3), a device name (CV_NIC, CV_NIC1, ...; any case), the port's adapter name as the driver "
    "reports it, serial:SERIAL (a board, through its first port) or mac:MAC (the port with that MAC address)";

// These pointers are owned by the CLI::App. finish compares them with the parsed subcommand to
// learn which command ran, and backup_file is kept so finish can tell an explicitly empty FILE
// from an absent one.
struct Commands {
    CLI::App* list;
    CLI::App* info;
    CLI::App* verify;
    CLI::App* backup;
    CLI::App* diff;
    CLI::App* update;
    CLI::App* restore;
    CLI::App* set_mac;
    CLI::App* update_bootrom;
    CLI::App* journal_apply;
    CLI::App* metrics;
    CLI::App* help;
    CLI::Option* backup_file;
};

// All three --all commands bind this flag to the same Invocation field; finish refuses it without
// --all.
void add_fail_fast_flag(CLI::App* command, Invocation& inv) {
    command->add_flag("--fail-fast", inv.fail_fast,
                      "with --all: stop at the first board that fails; the rest are reported as not run");
}

// Every command that changes a board rehearses first on an in-memory clone.
void add_rehearsal_flags(CLI::App* command, Invocation& inv) {
    // Both spellings set the same bool; finish refuses it together with --no-rehearse.
    command->add_flag("--rehearse-only,--rehearse", inv.rehearse,
                      "only rehearse: run the flow on an in-memory clone of the board and report what it would do "
                      "(--rehearse: the same, kept for scripts)");
    command->add_flag("--no-rehearse", inv.no_rehearse, "skip the rehearsal that precedes the real run");
}

Commands define_commands(CLI::App& app, Invocation& inv, std::string& help_topic) {
    Commands c{};
    c.list = app.add_subcommand("list", "every port, grouped by board");
    // list is left out of finish's IFACE-or---all check, so here --all changes nothing.
    c.list->add_flag("--all", inv.all, "every board (the default; accepted for symmetry)");

    c.info = app.add_subcommand("info", "the board report of one port, running firmware, temperature, link");
    c.info->add_option("IFACE", inv.iface, kIfaceHelp)->required();

    c.verify = app.add_subcommand("verify", "per-sector MD5 check of the whole flash; result 13 on bad sectors");
    // IFACE is optional on verify, backup and update because --all can replace it; finish requires
    // exactly one of the two.
    c.verify->add_option("IFACE", inv.iface, kIfaceHelp);
    c.verify->add_option("FILE", inv.file,
                         "ROM image or backup file (4 MiB) the flash is also compared with; 6 when it differs");
    c.verify->add_flag("--all", inv.all, "every board in turn, then a summary");
    add_fail_fast_flag(c.verify, inv);

    c.backup = app.add_subcommand("backup", "the whole flash to a backup file, read back and compared");
    c.backup->add_option("IFACE", inv.iface, kIfaceHelp);
    c.backup_file = c.backup->add_option("FILE", inv.file,
                                         "backup file (default: the update's backup name, in the working directory)");
    c.backup->add_flag("--all", inv.all, "every board in turn, then a summary");
    add_fail_fast_flag(c.backup, inv);

    c.diff = app.add_subcommand("diff", "which sectors and identity areas of the board differ from a file");
    c.diff->add_option("IFACE", inv.iface, kIfaceHelp)->required();
    c.diff->add_option("FILE", inv.file, "ROM image or backup file (4 MiB)")->required();

    c.update = app.add_subcommand("update", "firmware update from the ROM image that fits the board");
    c.update->add_option("IFACE", inv.iface, kIfaceHelp);
    c.update->add_option("--dir", inv.dir, "directory of the ROM images (default: working directory, then BASEDIR/sw/bin)");
    c.update->add_flag("--all", inv.all, "every board in turn, then a summary");
    add_fail_fast_flag(c.update, inv);
    c.update->add_flag("--skip-missing-image", inv.skip_missing_image,
                       "with --all: a board without an image in the folder is skipped, not a failure");
    c.update->add_flag("--if-newer", inv.if_newer,
                       "skip a board whose firmware is the image's version or newer (exit 0)");
    c.update->add_flag("--if-different", inv.if_different, "skip a board whose firmware is the image's version (exit 0)");
    add_rehearsal_flags(c.update, inv);

    c.restore = app.add_subcommand("restore", "write a full backup back to the board it was taken from");
    c.restore->add_option("IFACE", inv.iface, kIfaceHelp)->required();
    c.restore->add_option("FILE", inv.file, "backup file")->required();
    add_rehearsal_flags(c.restore, inv);

    c.set_mac = app.add_subcommand("set-mac", "program the port's MAC address");
    c.set_mac->add_option("IFACE", inv.iface, kIfaceHelp)->required();
    c.set_mac->add_option("MAC", inv.mac, "00:0C:D7:00:10:99, 00-0C-D7-00-10-99 or 000CD7001099")->required();
    c.set_mac->add_flag("--force", inv.force, "program it even when another port carries that MAC address");
    add_rehearsal_flags(c.set_mac, inv);

    c.update_bootrom = app.add_subcommand("update-bootrom", "boot-ROM update from a descriptor");
    c.update_bootrom->add_option("IFACE", inv.iface, kIfaceHelp)->required();
    c.update_bootrom->add_option("DESCRIPTOR", inv.descriptor, "boot-ROM descriptor file")->required();
    add_rehearsal_flags(c.update_bootrom, inv);

    c.journal_apply = app.add_subcommand("journal-apply", "write a chosen sector 62 journal to the board");
    c.journal_apply->add_option("IFACE", inv.iface, kIfaceHelp)->required();
    c.journal_apply->add_option("JOURNAL", inv.journal, "journal or recovery file")->required();
    c.journal_apply->add_flag("--force", inv.force,
                              "write it even so: a bare copy of the sector, an older journal, a journal of another "
                              "board or of the flash before a firmware update, or over a sector holding other data");
    add_rehearsal_flags(c.journal_apply, inv);

    c.metrics = app.add_subcommand("metrics", "fleet health in the Prometheus text format, for an exporter's textfile collector");
    c.metrics->add_option("--output", inv.output, "the .prom file to replace (default: standard output)");

    c.help = app.add_subcommand("help", "help on adapterctl or one command");
    c.help->add_option("COMMAND", help_topic, "command name");
    return c;
}

// The message is printed at once, so the caller only returns kUsageError (2). No invocation is
// set, so nothing runs.
ParsedCommandLine usage_error(const std::string& message) {
    std::fprintf(stderr, "adapterctl: %s\nRun 'adapterctl --help' for usage.\n", message.c_str());
    ParsedCommandLine parsed;
    parsed.exit_status = kUsageError;
    parsed.usage_error = message;
    return parsed;
}

// Which subcommand ran, and the checks CLI11 cannot express.
ParsedCommandLine finish(CLI::App& app, Invocation& inv, const Commands& c, const std::string& help_topic) {
    ParsedCommandLine parsed;
    // help returns its text with no invocation and exit status 0.
    if (c.help->parsed()) {
        parsed.shown = "help";
        if (help_topic.empty()) {
            // App::help() would describe the parsed subcommand, "help" itself.
            parsed.shown_text = app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
            return parsed;
        }
        try {
            // get_subcommand throws OptionNotFound for an unknown name, so "help frobnicate"
            // becomes the usage error "no command frobnicate".
            parsed.shown_text = app.get_subcommand(help_topic)->help();
        } catch (const CLI::OptionNotFound&) {
            return usage_error("no command " + help_topic);
        }
        return parsed;
    }
    // require_subcommand(1) makes a successful parse hold exactly one subcommand, so front() has
    // something to return.
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    inv.command = chosen.front()->get_name();
    const bool takes_all = chosen.front() == c.verify || chosen.front() == c.backup || chosen.front() == c.update;
    // backup --all FILE: FILE lands in IFACE's place, so the two are one case.
    if (chosen.front() == c.backup && inv.all && (!inv.iface.empty() || !inv.file.empty()))
        return usage_error("backup --all names its files itself: give neither IFACE nor FILE");
    // For example, "verify --all CV_NIC" is refused here, and a bare "update" is refused on the
    // next line.
    if (takes_all && inv.all && !inv.iface.empty()) return usage_error(inv.command + ": give IFACE or --all, not both");
    if (takes_all && !inv.all && inv.iface.empty()) return usage_error(inv.command + ": IFACE or --all is missing");
    // An explicit empty FILE is refused because an empty name would silently fall back to the
    // default backup name.
    if (c.backup_file->count() > 0 && inv.file.empty()) return usage_error("backup: FILE is empty");
    // When both flags are given without --all, the message names --fail-fast.
    if (!inv.all && (inv.fail_fast || inv.skip_missing_image))
        return usage_error(std::string(inv.fail_fast ? "--fail-fast" : "--skip-missing-image") + " needs --all");
    if (inv.if_newer && inv.if_different) return usage_error("--if-newer and --if-different exclude each other");
    // Without --output, metrics writes to standard output, which is also where --json puts its
    // document.
    if (chosen.front() == c.metrics && inv.json && inv.output.empty())
        return usage_error("metrics --json needs --output FILE");
    if (inv.rehearse && inv.no_rehearse) return usage_error("--rehearse-only and --no-rehearse exclude each other");
    // The Invocation is copied only after every check has passed; the caller sets json.
    parsed.invocation = inv;
    return parsed;
}

// The first word of the command line that is not an option or --log's
// value: the command asked for; empty when there is none.
std::string command_word(int argc, const char* const* argv) {
    // --log's value is skipped, so in "--log run.txt verify" the command word is verify, not
    // run.txt.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--log") {
            ++i;
            continue;
        }
        if (word.empty() || word[0] != '-') return word;
    }
    return {};
}

bool is_command(CLI::App& app, const std::string& word) {
    try {
        return app.get_subcommand(word) != nullptr;
    } catch (const CLI::OptionNotFound&) {
        return false;
    }
}

// The raw argv is scanned because when parse throws, inv.json may not be set yet.
bool json_asked(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--json") return true;
    return false;
}

}  // namespace

const char* version_text() { return "adapterctl " CV_VERSION_TEXT; }

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"adapterctl: maintenance of Corvel network adapters", "adapterctl"};
    Invocation inv;
    std::string help_topic;
    app.add_flag("--json", inv.json, "one JSON document on standard output (human text on standard error)");
    app.add_flag("--yes,-y", inv.yes,
                 "change the board without the question (needed where there is no terminal to ask on)");
    app.add_option("--progress", inv.progress,
                   "how flows show their progress on standard error: bar, plain (a line per stage), json (a JSON "
                   "line per stage and percent) or none; default: bar on a terminal, else plain")
        ->check(CLI::IsMember({"bar", "plain", "json", "none"}));
    app.add_option("--log", inv.log_file, "log file of the run (the flows' own console lines)");
    app.set_version_flag("--version", version_text());
    // Exactly one command is required; a parse with none throws a ParseError.
    app.require_subcommand(1);
    // Main-app options such as --json are still accepted after the command name, as in "verify
    // --all --json".
    app.fallthrough();
    const Commands commands = define_commands(app, inv, help_topic);
    // In CLI11, CLI::Success derives from ParseError, so its handler must stay above the
    // ParseError one or help and version would be reported as errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // The texts CLI::App::exit() would print, for the caller to write.
        ParsedCommandLine done;
        // CLI11 signals both --help and --version with Success; only the version case has the
        // CallForVersion type.
        const bool version = dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr;
        done.shown = version ? "version" : "help";
        done.shown_text = version ? std::string(version_text()) + "\n" : app.help();
        done.json = json_asked(argc, argv);
        return done;
    } catch (const CLI::ParseError& e) {
        const std::string word = command_word(argc, argv);
        // A first bare word that names no command gets this tool's own message instead of CLI11's.
        if (!word.empty() && !is_command(app, word)) {
            ParsedCommandLine unknown = usage_error("unknown command '" + word + "'");
            unknown.json = json_asked(argc, argv);
            return unknown;
        }
        // app.exit prints CLI11's error text. Its return value is dropped because the status is
        // always kUsageError.
        static_cast<void>(app.exit(e));
        ParsedCommandLine failed;
        failed.exit_status = kUsageError;
        failed.usage_error = e.what();
        failed.json = json_asked(argc, argv);
        return failed;
    }
    ParsedCommandLine parsed = finish(app, inv, commands, help_topic);
    parsed.json = inv.json;
    return parsed;
}

}  // namespace cv::ctl
