/*
 * Turns adaptertest's arguments into either a run request or text plus an exit status. Each
 * argument is matched exactly against the option table and applied to a Parser that keeps the
 * interface name, the chosen tests and the exclusion marks. Order matters, because each clash
 * check looks only at what earlier arguments set. An unknown word or a clash stops with -1, help
 * stops with 0, a finished walk without an interface is rejected, and every outcome that does not
 * run ends with the usage text.
 */
#include "command_line.h"

#include <optional>
#include <string_view>

#include "usage_text.h"

namespace cv {

namespace {

enum class OptionKind { kHelp, kInterface, kAll, kDefault, kSelect, kExclude };

struct OptionRule {
    std::string_view short_form;
    std::string_view long_form;
    OptionKind kind;
    HardwareTest test;  // for kSelect and kExclude
};

// Select entries add one test, while exclude entries add the defaults minus one test; the external
// loopback test has a select entry but no exclude entry.
constexpr OptionRule kOptions[] = {
    {.short_form = "-h", .long_form = "--help", .kind = OptionKind::kHelp, .test = {}},
    {.short_form = "-i", .long_form = "--interface", .kind = OptionKind::kInterface, .test = {}},
    {.short_form = "-a", .long_form = "--all", .kind = OptionKind::kAll, .test = {}},
    {.short_form = "-D", .long_form = "--default", .kind = OptionKind::kDefault, .test = {}},
    {.short_form = "-R", .long_form = "--CRegs", .kind = OptionKind::kSelect, .test = HardwareTest::kControlRegister},
    {.short_form = "-F", .long_form = "--FLASH", .kind = OptionKind::kSelect, .test = HardwareTest::kFlash},
    {.short_form = "-I", .long_form = "--IRQS", .kind = OptionKind::kSelect, .test = HardwareTest::kInterrupt},
    {.short_form = "-L", .long_form = "--IntLB", .kind = OptionKind::kSelect, .test = HardwareTest::kInternalLoopback},
    {.short_form = "-S", .long_form = "--LinkSt", .kind = OptionKind::kSelect, .test = HardwareTest::kLink},
    {.short_form = "-l", .long_form = "--LED", .kind = OptionKind::kSelect, .test = HardwareTest::kLed},
    {.short_form = "-E", .long_form = "--ExtLB", .kind = OptionKind::kSelect, .test = HardwareTest::kExternalLoopback},
    {.short_form = "-nR", .long_form = "--noCRegs", .kind = OptionKind::kExclude, .test = HardwareTest::kControlRegister},
    {.short_form = "-nF", .long_form = "--noFLASH", .kind = OptionKind::kExclude, .test = HardwareTest::kFlash},
    {.short_form = "-nI", .long_form = "--noIRQS", .kind = OptionKind::kExclude, .test = HardwareTest::kInterrupt},
    {.short_form = "-nL", .long_form = "--noIntLB", .kind = OptionKind::kExclude, .test = HardwareTest::kInternalLoopback},
    {.short_form = "-nS", .long_form = "--noLinkSt", .kind = OptionKind::kExclude, .test = HardwareTest::kLink},
    {.short_form = "-nl", .long_form = "--noLED", .kind = OptionKind::kExclude, .test = HardwareTest::kLed},
};

constexpr std::string_view kAllCombined = "Cannot Combine all tests with any other option\n";
constexpr std::string_view kDefaultCombined = "Cannot Combine default tests with any other option\n";
// Always these letters, whichever options clashed.
constexpr std::string_view kTestExcluded = "Cannot Combine  -X  with -nX option\n";
constexpr std::string_view kNoInterface = "Interface must be specified\n";

// Compares the whole word, case-sensitively, against both spellings, so "-l" and "-L" are
// different options, and abbreviations or attached values match nothing.
const OptionRule* find_option(std::string_view arg) {
    for (const OptionRule& option : kOptions) {
        if (arg == option.short_form || arg == option.long_form) return &option;
    }
    return nullptr;
}

// Walks the arguments, keeping the interface name, the selection and the
// exclusion marks.
class Parser {
public:
    Parser(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    // Fills `out` and returns true when parsing ended early (help or error).
    bool walk(ParseOutcome& out);

    std::optional<std::string> interface_name;
    TestSelection tests;

private:
    // Returns an error message, or an empty view when the option applies.
    std::string_view apply(const OptionRule& option, int& i);

    int argc_;
    const char* const* argv_;
    // Kept apart from `tests` so that -a, -D and select options can refuse to follow an exclusion.
    TestSelection excluded_;  // exclusion marks
};

// Takes `i` by reference because -i consumes the following word; walk's own increment then steps
// past it.
std::string_view Parser::apply(const OptionRule& option, int& i) {
    switch (option.kind) {
    case OptionKind::kHelp:
        break;  // handled by walk()
    case OptionKind::kInterface:
        // The next word, whatever it is; "-i" last leaves no name at all.
        ++i;
        // A later -i replaces an earlier name, and a trailing -i discards it, so the run is then
        // refused for lack of an interface.
        if (i < argc_ && argv_[i] != nullptr) interface_name = argv_[i];
        else interface_name.reset();
        break;
    case OptionKind::kAll:
        // Only an exclusion that comes before -a is caught here, and -a assigns the selection
        // instead of adding to it.
        if (!excluded_.empty()) return kAllCombined;
        tests = TestSelection::all();
        break;
    case OptionKind::kDefault:
        if (!excluded_.empty()) return kDefaultCombined;
        // Adds to the selection, so "-R -D" keeps the control-register test as well.
        tests.add(TestSelection::defaults());
        break;
    case OptionKind::kSelect:
        if (excluded_.contains(option.test)) return kTestExcluded;
        tests.add(option.test);
        break;
    case OptionKind::kExclude: {
        // The selection decides: any earlier option that chose this test
        // (including another exclusion option) makes this one clash.
        if (tests.contains(option.test)) return kTestExcluded;
        // For example, -nF merges every default except the flash test into the selection and marks
        // flash as excluded, so a later -F is refused.
        TestSelection others = TestSelection::defaults();
        others.remove(option.test);
        tests.add(others);
        excluded_.add(option.test);
        break;
    }
    }
    return {};
}

bool Parser::walk(ParseOutcome& out) {
    for (int i = 1; i < argc_; ++i) {
        // A null entry counts as an empty word, which matches no option and is reported as
        // unknown.
        const std::string_view arg = argv_[i] != nullptr ? argv_[i] : "";
        const OptionRule* option = find_option(arg);
        if (option == nullptr) {
            out.output = "Unknown option: " + std::string(arg) + " \n";
            out.exit_status = -1;
            return true;
        }
        if (option->kind == OptionKind::kHelp) {
            out.exit_status = 0;
            return true;
        }
        const std::string_view error = apply(*option, i);
        if (!error.empty()) {
            out.output = error;
            out.exit_status = -1;
            return true;
        }
    }
    return false;
}

}  // namespace

ParseOutcome parse_command_line(int argc, const char* const* argv) {
    const std::string_view program = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";
    ParseOutcome out;
    Parser parser(argc, argv);
    // walk returns false only when every argument was applied; only then is the interface name
    // checked.
    if (!parser.walk(out)) {
        if (parser.interface_name) {
            out.run = true;
            // A run carries no output text and keeps exit status 0; the usage text is not
            // appended.
            out.command_line = {.interface_name = *parser.interface_name, .tests = parser.tests};
            return out;
        }
        out.output = kNoInterface;
        out.exit_status = -1;
    }
    // Reached after help, after any rejection, or when no interface was given: the reason (empty
    // after help) is followed by the usage built from the program name.
    out.output += usage_text(program);
    return out;
}

}  // namespace cv
