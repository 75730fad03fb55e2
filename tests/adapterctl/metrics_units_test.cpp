// The metrics command's pieces in-process: the text format's escaping and
// UTF-8 repair, the temperature's state per board type, the version
// number, and the file replaced only whole (the old one kept when the new
// one cannot be written).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#else
#include <process.h>
#endif

#include "metrics_exposition.h"
#include "metrics_families.h"
#include "metrics_file.h"
#include "metrics_sample.h"
#include "work_dir.h"

namespace cv::ctl {
namespace {

namespace fs = std::filesystem;

// ---- UTF-8 and escaping ------------------------------------------------------

struct TextCase {
    const char* name;
    std::string raw;
    std::string label_value;  // as it stands between the quotes
};

class LabelValueTest : public testing::TestWithParam<TextCase> {};

TEST_P(LabelValueTest, IsEscapedAndValidUtf8) {
    // The escaped result must equal the text expected between the quotes, and that text is always
    // valid UTF-8.
    EXPECT_EQ(escaped_label_value(GetParam().raw), GetParam().label_value);
}

// U+FFFD encoded in UTF-8. It replaces each byte that cannot start or continue a valid sequence.
const std::string kFffd = "\xEF\xBF\xBD";

// Each invalid byte becomes its own U+FFFD: the overlong pair gives two, the encoded surrogate
// three, the code point above 10FFFF four, and the cut sequence one per remaining byte. Valid
// multibyte characters pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, LabelValueTest,
    testing::Values(TextCase{"plain", "Corvel 10G Fiber", "Corvel 10G Fiber"},
                    TextCase{"quote_backslash_newline", "a\"b\\c\nd", "a\\\"b\\\\c\\nd"},
                    TextCase{"latin1", "Carte r\xE9seau", "Carte r" + kFffd + "seau"},
                    TextCase{"valid_multibyte", "r\xC3\xA9seau \xE2\x82\xAC \xF0\x9F\x98\x80", "r\xC3\xA9seau \xE2\x82\xAC \xF0\x9F\x98\x80"},
                    TextCase{"overlong_slash", "\xC0\xAF", kFffd + kFffd},
                    TextCase{"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                    TextCase{"beyond_10ffff", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
                    TextCase{"cut_sequence_at_end", "ok\xE2\x82", "ok" + kFffd + kFffd},
                    TextCase{"lone_continuation", "\x80x", kFffd + "x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Exposition, EveryFamilyHasItsHelpAndTypeBeforeItsSeries) {
    // Help text escapes backslash and line feed, while label values also escape the double quote.
    MetricFamily family{"corvel_adapter_example", "Help with a \\ and a\nline feed", "gauge", {}};
    family.series.push_back({{{"device", "0"}, {"interface", "x\"y"}}, 42});
    // A series without labels is printed with no braces, and values keep their form, as 42 and
    // -1.5 show.
    family.series.push_back({{}, -1.5});
    // A family with no series still gets its HELP and TYPE lines.
    const MetricFamily empty{"corvel_adapter_none", "Nothing", "gauge", {}};
    EXPECT_EQ(exposition_text({family, empty}),
              "# HELP corvel_adapter_example Help with a \\\\ and a\\nline feed\n"
              "# TYPE corvel_adapter_example gauge\n"
              "corvel_adapter_example{device=\"0\",interface=\"x\\\"y\"} 42\n"
              "corvel_adapter_example -1.5\n"
              "# HELP corvel_adapter_none Nothing\n"
              "# TYPE corvel_adapter_none gauge\n");
}

// ---- temperature state and versions ------------------------------------------

struct TemperatureCase {
    std::uint32_t board_type;
    std::int32_t celsius;
    const char* state;
};

class TemperatureStateTest : public testing::TestWithParam<TemperatureCase> {};

TEST_P(TemperatureStateTest, FollowsTheBoardTypesThresholds) {
    EXPECT_EQ(temperature_state_of(GetParam().board_type, GetParam().celsius), GetParam().state);
}

// Board type 11 turns alarm at 70 and shutdown at 75, and type 14 at 80 and 85. A type with no
// thresholds, 99 here, is unknown, and a reading below zero stays normal.
INSTANTIATE_TEST_SUITE_P(
    Readings, TemperatureStateTest,
    testing::Values(TemperatureCase{11, 45, "normal"}, TemperatureCase{11, 69, "normal"},
                    TemperatureCase{11, 70, "alarm"}, TemperatureCase{11, 74, "alarm"},
                    TemperatureCase{11, 75, "shutdown"}, TemperatureCase{14, 79, "normal"},  // 10G Blade B: 80 / 85
                    TemperatureCase{14, 80, "alarm"}, TemperatureCase{14, 85, "shutdown"},
                    TemperatureCase{11, -20, "normal"}, TemperatureCase{99, 45, "unknown"}),
    [](const auto& info) {
        // gtest names allow only letters, digits and underscores, so a negative reading is spelled
        // with "minus": type 11 at -20 gives type11_minus20.
        const TemperatureCase& c = info.param;
        return "type" + std::to_string(c.board_type) + "_" + (c.celsius < 0 ? "minus" : "") +
               std::to_string(c.celsius < 0 ? -c.celsius : c.celsius);
    });

TEST(VersionNumber, OrdersVersionsAsTheyRank) {
    // Byte 0 major, byte 1 minor, bytes 2-3 the sub-version.
    const auto word = [](std::uint32_t major, std::uint32_t minor, std::uint32_t sub) {
        // Packs the fields into one word, for example word(3, 4, 120) = 3 + 4 * 256 + 120 * 65536
        // = 7865347.
        return major | minor << 8 | sub << 16;
    };
    // 3.4.65535 (300465535) must rank below 3.5.0 (300500000), and 3.255.65535 (325565535) below
    // 4.0.0 (400000000).
    EXPECT_EQ(version_number(word(3, 4, 120)), 300400120.0);
    EXPECT_LT(version_number(word(3, 4, 65535)), version_number(word(3, 5, 0)));
    EXPECT_LT(version_number(word(3, 255, 65535)), version_number(word(4, 0, 0)));
}

// ---- the file ------------------------------------------------------------------

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Needed because the temporary file's name, rebuilt in the test below, holds the writing process's
// id.
int own_process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return int(getpid());
#endif
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MetricsFile, ReplacesTheOldFileWholeAndLeavesNoTemporaryFile) {
    const fs::path dir = e2e::fresh_test_dir();
    const fs::path file = dir / "corvel.prom";
    // The file exists beforehand, so the call replaces an existing file. Afterwards the folder
    // must hold that file alone, with no temporary left.
    std::ofstream(file) << "old\n";
    std::string error;
    ASSERT_TRUE(replace_metrics_file(file.string(), "new 1\n", error)) << error;
    EXPECT_EQ(read_text(file), "new 1\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"corvel.prom"});
#ifndef _WIN32
    // The exporter may run as another user: readable by all, whatever the umask.
    const mode_t old_mask = umask(077);
    ASSERT_TRUE(replace_metrics_file(file.string(), "newer\n", error)) << error;
    umask(old_mask);
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
#endif
}

TEST(MetricsFile, TheOldFileStaysWhenTheFolderTakesNoNewFile) {
    const fs::path dir = e2e::fresh_test_dir();
    const fs::path file = dir / "corvel.prom";
    std::ofstream(file, std::ios::binary) << "old\n";
    // The temporary name is taken (by a folder with a file in it).
    const fs::path blocker = dir / (".corvel.prom." + std::to_string(own_process_id()) + ".tmp");
    fs::create_directories(blocker);
    std::ofstream(blocker / "keep") << "x";
    std::string error;
    EXPECT_FALSE(replace_metrics_file(file.string(), "new\n", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    // The old file keeps its content, and the blocking folder keeps its file.
    EXPECT_EQ(read_text(file), "old\n");
    EXPECT_TRUE(fs::exists(blocker / "keep"));

    // A folder that is gone takes nothing either.
    EXPECT_FALSE(replace_metrics_file((dir / "gone" / "corvel.prom").string(), "new\n", error));
    // Nor is a folder replaced by the file.
    fs::create_directories(dir / "folder.prom");
    // A folder at the target path is not replaced, and it stays a folder.
    EXPECT_FALSE(replace_metrics_file((dir / "folder.prom").string(), "new\n", error));
    EXPECT_TRUE(fs::is_directory(dir / "folder.prom"));
}

TEST(MetricsFile, ATemporaryFileOfAKilledRunIsRemovedLaterButNotAFreshOne) {
    const fs::path dir = e2e::fresh_test_dir();
    // Leftovers under process ids no run is expected to hold: stale and fresh belong to this file,
    // other belongs to a different one.
    const fs::path stale = dir / ".corvel.prom.99999991.tmp";
    const fs::path fresh = dir / ".corvel.prom.99999992.tmp";
    const fs::path other = dir / ".other.prom.99999993.tmp";
    for (const fs::path& path : {stale, fresh, other}) std::ofstream(path) << "half";
    // Aged by one hour so that it counts as left by a killed run. fresh keeps the current time.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::string error;
    // The replace itself sweeps the stale leftover of its own file name and touches nothing else.
    ASSERT_TRUE(replace_metrics_file((dir / "corvel.prom").string(), "new\n", error)) << error;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh)) << "another run may be writing it now";
    EXPECT_TRUE(fs::exists(other)) << "not this file's";
}

}  // namespace
}  // namespace cv::ctl
