// Backup file names: serial number, firmware version and time stamp, with
// everything a file name cannot hold turned into hyphens.
#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <string>

#include "backup_name.h"

namespace cv {
namespace {

// tm_year counts from 1900 and tm_mon from 0, so (2008, 1, ...) stores 108 and 0. tm_wday is given
// explicitly because nothing normalizes the record: 15 Jan 2008 with weekday 2 prints "Tue".
std::tm local_time(int year, int month, int day, int weekday, int hour, int minute, int second) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_wday = weekday;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    return when;
}

// Packs major in bits 0–7, minor in bits 8–15 and build from bit 16 up: 3 | 4<<8 | 120<<16 =
// 0x00780403, which prints as v3.4.120. The LargeVersion row shows that 0xFFFFFFFF prints as
// 255.255.65535, so the build field is 16 bits wide.
constexpr std::uint32_t kVersion3_4_120 = 3 | 4 << 8 | 120 << 16;

TEST(BackupName, ClassicTimeStamp) {
    EXPECT_EQ(classic_time_stamp(local_time(2008, 1, 15, 2, 10, 20, 30)), "Tue Jan 15 10:20:30 2008");
    // A single-digit day is space-padded to two characters: "Dec  5".
    EXPECT_EQ(classic_time_stamp(local_time(2024, 12, 5, 4, 7, 8, 9)), "Thu Dec  5 07:08:09 2024");
    // A clock at the far end of the years the calendar record can hold.
    std::tm far = local_time(2008, 1, 15, 2, 10, 20, 30);
    // INT_MAX + 1900 = 2147485547 does not fit in an int. The expected text therefore requires the
    // year to be formed in a wider type.
    far.tm_year = std::numeric_limits<int>::max();
    EXPECT_EQ(classic_time_stamp(far), "Tue Jan 15 10:20:30 2147485547");
}

// One table row. label becomes the instance name through the lambda at the end of the
// instantiation.
struct NameCase {
    const char* label;
    std::string serial;
    std::uint32_t version;
    std::tm when;
    std::string name;
};

class BackupNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(BackupNameTest, BuildsOnePlainFileName) {
    const NameCase& c = GetParam();
    EXPECT_EQ(backup_file_name(c.serial, c.version, c.when), c.name);
}

// Each character a file name cannot hold becomes one hyphen: slashes and backslashes, reserved
// characters, spaces, control characters and 0xFF bytes. Dots are kept. The day's padding space
// becomes a hyphen too, giving "Jan--5".
INSTANTIATE_TEST_SUITE_P(
    Table, BackupNameTest,
    testing::Values(
        NameCase{"Example", "MX1234", kVersion3_4_120, local_time(2008, 1, 15, 2, 10, 20, 30),
                 "flashbackup_MX1234_v3.4.120_Tue-Jan-15-10-20-30-2008"},
        NameCase{"SingleDigitDay", "MX1234", kVersion3_4_120, local_time(2008, 1, 5, 6, 0, 0, 0),
                 "flashbackup_MX1234_v3.4.120_Sat-Jan--5-00-00-00-2008"},
        NameCase{"LargeVersion", "MX1234", 0xFFFFFFFF, local_time(2008, 1, 15, 2, 10, 20, 30),
                 "flashbackup_MX1234_v255.255.65535_Tue-Jan-15-10-20-30-2008"},
        NameCase{"EmptySerial", "", kVersion3_4_120, local_time(2008, 1, 15, 2, 10, 20, 30),
                 "flashbackup__v3.4.120_Tue-Jan-15-10-20-30-2008"},
        NameCase{"SerialWithPathSeparators", "../..\\x", kVersion3_4_120, local_time(2008, 1, 15, 2, 10, 20, 30),
                 "flashbackup_..-..-x_v3.4.120_Tue-Jan-15-10-20-30-2008"},
        NameCase{"SerialWithReservedCharacters", "a:b*c?d\"e<f>g|h i", kVersion3_4_120,
                 local_time(2008, 1, 15, 2, 10, 20, 30),
                 "flashbackup_a-b-c-d-e-f-g-h-i_v3.4.120_Tue-Jan-15-10-20-30-2008"},
        NameCase{"SerialWithControlCharacters", "A\tB\nC\x7F", kVersion3_4_120,
                 local_time(2008, 1, 15, 2, 10, 20, 30),
                 "flashbackup_A-B-C-_v3.4.120_Tue-Jan-15-10-20-30-2008"},
        NameCase{"ErasedSerial", std::string(32, '\xFF'), kVersion3_4_120, local_time(2008, 1, 15, 2, 10, 20, 30),
                 "flashbackup_" + std::string(32, '-') + "_v3.4.120_Tue-Jan-15-10-20-30-2008"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(BackupName, NeverLongerThan255Characters) {
    // A 400-character serial is cut so that the whole name is exactly kMaxBackupNameLength long
    // and the prefix survives. The cut therefore falls at the end.
    const std::string name = backup_file_name(std::string(400, 'S'), kVersion3_4_120, local_time(2008, 1, 15, 2, 1, 2, 3));
    EXPECT_EQ(name.size(), kMaxBackupNameLength);
    EXPECT_EQ(name.rfind("flashbackup_SSS", 0), 0u);
}

// n counts earlier collisions: 0 keeps the plain name, and n appends "_" followed by n+1. A name
// already at full length loses as many trailing characters as the suffix needs: 255 characters
// with n=1 drop two to fit "_2".
TEST(BackupName, TakenNamesGetANumberThatAlwaysFits) {
    EXPECT_EQ(numbered_backup_name("flashbackup_X", 0), "flashbackup_X");
    EXPECT_EQ(numbered_backup_name("flashbackup_X", 1), "flashbackup_X_2");
    EXPECT_EQ(numbered_backup_name("flashbackup_X", 9), "flashbackup_X_10");
    const std::string longest(kMaxBackupNameLength, 'S');
    EXPECT_EQ(numbered_backup_name(longest, 1), longest.substr(0, kMaxBackupNameLength - 2) + "_2");
    EXPECT_EQ(numbered_backup_name(longest, 99).size(), kMaxBackupNameLength);
}

TEST(BackupName, NowUsesTheTestClock) {
    set_local_time_source_for_tests([] { return local_time(2008, 1, 15, 2, 10, 20, 30); });
    EXPECT_EQ(backup_file_name_now("MX1234", kVersion3_4_120), "flashbackup_MX1234_v3.4.120_Tue-Jan-15-10-20-30-2008");
    // nullptr restores the real clock, so only the fixed prefix can be checked afterwards.
    set_local_time_source_for_tests(nullptr);
    EXPECT_EQ(backup_file_name_now("MX1234", kVersion3_4_120).rfind("flashbackup_MX1234_v3.4.120_", 0), 0u);
}

}  // namespace
}  // namespace cv
