// adaptertest's command line: argument vectors against the exact text,
// exit status and selection they must produce.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_usage.h"
#include "usage_text.h"

namespace cv {
namespace {

using T = HardwareTest;

// The usage text for the program name "adaptertest". The UsageText tests check that
// usage_text("adaptertest") yields exactly this, so every exit case can simply append it to its
// message.
const std::string& kUsage = testsupport::kExpectedUsage;

// Messages are compared byte for byte, trailing newline and the doubled space in the -X/-nX text
// included. Each exit case expects one of these, or an "Unknown option" line, followed by kUsage.
const std::string kNoInterface = "Interface must be specified\n";
const std::string kAllClash = "Cannot Combine all tests with any other option\n";
const std::string kDefaultClash = "Cannot Combine default tests with any other option\n";
const std::string kExcludedClash = "Cannot Combine  -X  with -nX option\n";

// Builds argv as main receives it: the program name, the words in order, then a null that argc
// does not count. For example, {"-R"} gives argc 2 and argv {"adaptertest", "-R", nullptr}.
ParseOutcome parse(const std::vector<const char*>& args, const char* program = "adaptertest") {
    std::vector<const char*> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    return parse_command_line(static_cast<int>(argv.size()) - 1, argv.data());
}

// The expected selection for a lone -nX option: the default set with that one test removed.
TestSelection defaults_without(T test) {
    TestSelection s = TestSelection::defaults();
    s.remove(test);
    return s;
}

// --- Command lines that end the program -----------------------------------

struct ExitCase {
    // Becomes the instance's parameter name, so it must be unique within the table and valid as a
    // gtest name.
    const char* name;
    std::vector<const char*> args;
    std::string output;  // the message; the usage text always follows
    int status;
};

class ParseExits : public testing::TestWithParam<ExitCase> {};

// A command line that ends the program must not run. Its output must be the message followed by
// the whole usage text, and it must return 0 for help and -1 for every error.
TEST_P(ParseExits, PrintsMessageAndUsage) {
    const ExitCase& c = GetParam();
    const ParseOutcome out = parse(c.args);
    EXPECT_FALSE(out.run);
    EXPECT_EQ(out.output, c.output + kUsage);
    EXPECT_EQ(out.exit_status, c.status);
}

// The cases fix the parser's order rules. Help stops at once, so words after it are never checked,
// but an unknown word before it is reported. Clashes are found while scanning, and the first one
// met wins over later unknown words and over a missing interface. A trailing -i with no value
// clears an earlier name. Options match case-sensitively and only as whole words, so attached
// values and bundled letters are unknown.
const ExitCase kExitCases[] = {
    {"NoArguments", {}, kNoInterface, -1},
    {"InterfaceOptionAlone", {"-i"}, kNoInterface, -1},
    {"InterfaceOptionLastUnsetsName", {"-i", "CV_NIC", "-R", "-i"}, kNoInterface, -1},
    {"TestsWithoutInterface", {"-a"}, kNoInterface, -1},
    {"HelpShort", {"-h"}, "", 0},
    {"HelpLong", {"--help"}, "", 0},
    {"HelpStopsBeforeInterface", {"-R", "-h", "-i", "CV_NIC"}, "", 0},
    {"HelpStopsBeforeUnknown", {"-h", "-bogus"}, "", 0},
    {"HelpStopsBeforeClash", {"-nR", "--help", "-R"}, "", 0},
    {"UnknownBeforeHelp", {"-x", "-h"}, "Unknown option: -x \n", -1},
    {"UnknownAfterValidOptions", {"-i", "CV_NIC", "-R", "foo"}, "Unknown option: foo \n", -1},
    {"UnknownEmptyWord", {"-i", "CV_NIC", ""}, "Unknown option:  \n", -1},
    {"UnknownPercentWord", {"%s%n"}, "Unknown option: %s%n \n", -1},
    {"EqualsLong", {"--interface=CV_NIC"}, "Unknown option: --interface=CV_NIC \n", -1},
    {"EqualsShort", {"-i=CV_NIC"}, "Unknown option: -i=CV_NIC \n", -1},
    {"WrongCaseLong", {"-i", "CV_NIC", "--flash"}, "Unknown option: --flash \n", -1},
    {"WrongCaseHelp", {"--Help"}, "Unknown option: --Help \n", -1},
    {"WrongCaseShort", {"-i", "CV_NIC", "-d"}, "Unknown option: -d \n", -1},
    {"WrongCaseExclusion", {"-i", "CV_NIC", "-NR"}, "Unknown option: -NR \n", -1},
    {"BundledLetters", {"-i", "CV_NIC", "-RF"}, "Unknown option: -RF \n", -1},
    {"BundledInterface", {"-iCV_NIC"}, "Unknown option: -iCV_NIC \n", -1},
    {"AllAfterExclusion", {"-i", "CV_NIC", "-nR", "-a"}, kAllClash, -1},
    {"AllLongAfterExclusionLong", {"--noLED", "--all"}, kAllClash, -1},
    {"DefaultAfterExclusion", {"-nF", "-D"}, kDefaultClash, -1},
    {"DefaultLongAfterExclusion", {"-nS", "--default"}, kDefaultClash, -1},
    {"ExclusionAfterAll", {"-a", "-nR"}, kExcludedClash, -1},
    {"ExclusionAfterDefault", {"-D", "-nl"}, kExcludedClash, -1},
    {"TestAfterItsExclusion", {"-nR", "-R"}, kExcludedClash, -1},
    {"TestLongAfterItsExclusionLong", {"--noLED", "--LED"}, kExcludedClash, -1},
    {"ExclusionAfterItsTest", {"-R", "-nR"}, kExcludedClash, -1},
    {"ExclusionAfterItsTestLong", {"--IntLB", "--noIntLB"}, kExcludedClash, -1},
    {"TwoDifferentExclusions", {"-nR", "-nF"}, kExcludedClash, -1},
    {"TwoDifferentExclusionsReversed", {"-nF", "-nR"}, kExcludedClash, -1},
    {"FirstErrorWins", {"-nR", "-nF", "-x", "-h"}, kExcludedClash, -1},
    {"ClashBeforeMissingInterface", {"-R", "-nR", "-i", "CV_NIC"}, kExcludedClash, -1},
};

// Names each instance after its case, so a failure points at the table entry rather than an index.
INSTANTIATE_TEST_SUITE_P(CommandLine, ParseExits, testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Command lines that go on to the adapter ------------------------------

struct RunCase {
    const char* name;
    std::vector<const char*> args;
    std::string interface_name;
    TestSelection tests;
};

class ParseRuns : public testing::TestWithParam<RunCase> {};

// A command line that goes on must print nothing, and both the interface name and the selected set
// must match exactly.
TEST_P(ParseRuns, YieldsInterfaceAndSelection) {
    const RunCase& c = GetParam();
    const ParseOutcome out = parse(c.args);
    ASSERT_TRUE(out.run) << out.output;
    EXPECT_EQ(out.output, "");
    EXPECT_EQ(out.command_line.interface_name, c.interface_name);
    EXPECT_EQ(out.command_line.tests, c.tests);
}

// -i takes the next word whatever it is, even -a, -h or an empty word, and a later -i replaces the
// name. Single tests after -a or -D leave the full or default set, while -E after -D gives the
// full set. Tests after -nX add to the defaults minus X.
const RunCase kRunCases[] = {
    {"InterfaceOnlySelectsNothing", {"-i", "CV_NIC"}, "CV_NIC", {}},
    {"InterfaceLong", {"--interface", "CV_NIC2"}, "CV_NIC2", {}},
    {"InterfaceTakesOptionWord", {"-i", "-a"}, "-a", {}},
    {"InterfaceTakesHelpWord", {"-i", "-h"}, "-h", {}},
    {"InterfaceTakesEmptyWord", {"-i", ""}, "", {}},
    {"LaterInterfaceReplaces", {"-i", "CV_NIC", "-i", "CV_NIC1"}, "CV_NIC1", {}},
    {"InterfaceAfterTests", {"-R", "-i", "CV_NIC3"}, "CV_NIC3", {T::kControlRegister}},
    {"AllThenTest", {"-a", "-R", "-i", "CV_NIC"}, "CV_NIC", TestSelection::all()},
    {"DefaultThenTest", {"-D", "-R", "-i", "CV_NIC"}, "CV_NIC", TestSelection::defaults()},
    {"TestTwice", {"-R", "-R", "-i", "CV_NIC"}, "CV_NIC", {T::kControlRegister}},
    {"AllTwice", {"-a", "--all", "-i", "CV_NIC"}, "CV_NIC", TestSelection::all()},
    {"SameExclusionTwice", {"-nR", "--noCRegs", "-i", "CV_NIC"}, "CV_NIC",
     defaults_without(T::kControlRegister)},
    {"ExclusionWithExternal", {"-nR", "-E", "-i", "CV_NIC"}, "CV_NIC",
     {T::kFlash, T::kInterrupt, T::kInternalLoopback, T::kLink, T::kLed, T::kExternalLoopback}},
    {"ExternalThenExclusion", {"-E", "-nF", "-i", "CV_NIC"}, "CV_NIC",
     {T::kControlRegister, T::kInterrupt, T::kInternalLoopback, T::kLink, T::kLed, T::kExternalLoopback}},
    {"ExternalThenDefault", {"-E", "-D", "-i", "CV_NIC"}, "CV_NIC", TestSelection::all()},
    {"DefaultThenExternal", {"-D", "-E", "-i", "CV_NIC"}, "CV_NIC", TestSelection::all()},
    {"OtherTestsAfterExclusion", {"-nR", "-F", "-E", "-i", "CV_NIC"}, "CV_NIC",
     {T::kFlash, T::kInterrupt, T::kInternalLoopback, T::kLink, T::kLed, T::kExternalLoopback}},
    {"DefaultPlusTestsBeyondText", {"-D", "-L", "-l", "-i", "CV_NIC"}, "CV_NIC", TestSelection::defaults()},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, ParseRuns, testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Every option word on its own ------------------------------------------

struct FormCase {
    const char* form;
    TestSelection tests;
};

class OptionForms : public testing::TestWithParam<FormCase> {};

TEST_P(OptionForms, SelectsItsTests) {
    // Each form is followed by -i so the parse goes on. A short form and its long spelling must
    // select the same set.
    const ParseOutcome out = parse({GetParam().form, "-i", "CV_NIC"});
    ASSERT_TRUE(out.run) << out.output;
    EXPECT_EQ(out.command_line.tests, GetParam().tests);
}

const FormCase kFormCases[] = {
    {"-a", TestSelection::all()},
    {"--all", TestSelection::all()},
    {"-D", TestSelection::defaults()},
    {"--default", TestSelection::defaults()},
    {"-R", {T::kControlRegister}},
    {"--CRegs", {T::kControlRegister}},
    {"-F", {T::kFlash}},
    {"--FLASH", {T::kFlash}},
    {"-I", {T::kInterrupt}},
    {"--IRQS", {T::kInterrupt}},
    {"-L", {T::kInternalLoopback}},
    {"--IntLB", {T::kInternalLoopback}},
    {"-S", {T::kLink}},
    {"--LinkSt", {T::kLink}},
    {"-l", {T::kLed}},
    {"--LED", {T::kLed}},
    {"-E", {T::kExternalLoopback}},
    {"--ExtLB", {T::kExternalLoopback}},
    {"-nR", defaults_without(T::kControlRegister)},
    {"--noCRegs", defaults_without(T::kControlRegister)},
    {"-nF", defaults_without(T::kFlash)},
    {"--noFLASH", defaults_without(T::kFlash)},
    {"-nI", defaults_without(T::kInterrupt)},
    {"--noIRQS", defaults_without(T::kInterrupt)},
    {"-nL", defaults_without(T::kInternalLoopback)},
    {"--noIntLB", defaults_without(T::kInternalLoopback)},
    {"-nS", defaults_without(T::kLink)},
    {"--noLinkSt", defaults_without(T::kLink)},
    {"-nl", defaults_without(T::kLed)},
    {"--noLED", defaults_without(T::kLed)},
};

// Drops the dashes, so "-nR" becomes "nR" and "--noCRegs" becomes "noCRegs". The names stay unique
// because no two spellings in the table differ only in dashes.
std::string form_name(const testing::TestParamInfo<FormCase>& info) {
    std::string name;
    for (const char* p = info.param.form; *p != '\0'; ++p) {
        if (*p != '-') name += *p;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionForms, testing::ValuesIn(kFormCases), form_name);

// --- The program name in the usage text ------------------------------------

TEST(UsageText, FirstLineNamesProgramAsTyped) {
    // The first usage line repeats argv[0] as typed, path included.
    const ParseOutcome out = parse({"-h"}, "./bin/adaptertest");
    EXPECT_EQ(out.output.substr(0, out.output.find('\n') + 1),
              "Usage: ./bin/adaptertest [command-options-and-arguments]\n");
    EXPECT_EQ(usage_text("adaptertest"), kUsage);
}

// With argc 0 and argv holding only the null there is no program name. The missing-interface
// message still comes first, the first usage line gets an empty name (two spaces after "Usage:"),
// and the remaining lines are kUsage after its first newline.
TEST(UsageText, MissingProgramNameLeavesItBlank) {
    const char* argv[] = {nullptr};
    const ParseOutcome out = parse_command_line(0, argv);
    EXPECT_EQ(out.exit_status, -1);
    EXPECT_EQ(out.output, kNoInterface + "Usage:  [command-options-and-arguments]\n" +
                              kUsage.substr(kUsage.find('\n') + 1));
}

}  // namespace
}  // namespace cv
