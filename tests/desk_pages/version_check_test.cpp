// The driver/firmware version warning of the Information page.
#include <gtest/gtest.h>

#include "version_check.h"

namespace desk {
namespace {

// Tests the driver/firmware version warning. truncate_driver_version cuts a registry driver
// version before its third dot, compare_firmware_with_driver compares the firmware version with
// that text, and version_warning_line turns the sign of the result into a warning text. The table
// cases run each registry string through truncation and comparison together.
TEST(TruncateDriverVersion, StopsBeforeTheThirdDot) {
    EXPECT_EQ(truncate_driver_version(L"4.0.210.5"), L"4.0.210");
    EXPECT_EQ(truncate_driver_version(L"4.0.210.5.7"), L"4.0.210");
    EXPECT_EQ(truncate_driver_version(L"4.0.210"), L"4.0.210");
    EXPECT_EQ(truncate_driver_version(L"4"), L"4");
    // With three dots, the text before the third one is two dots.
    EXPECT_EQ(truncate_driver_version(L"..."), L"..");
    EXPECT_EQ(truncate_driver_version(L"NULL"), L"NULL");
}

struct WarningCase {
    const char* name;
    const wchar_t* firmware;
    const wchar_t* driver;  // as read from the registry, before truncation
    const wchar_t* expected;
};

class VersionWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(VersionWarning, ComparesFieldByField) {
    const auto& c = GetParam();
    // Firmware is the left operand, so a positive result means the firmware is newer and asks for
    // a driver upgrade.
    const int result = compare_firmware_with_driver(c.firmware, truncate_driver_version(c.driver));
    EXPECT_EQ(version_warning_line(result), c.expected);
}

constexpr const wchar_t* kNone = L"";

// When both sides are three numbers, they compare as numbers, so 210 beats 99 and 0210 equals 210.
// Otherwise the whole texts compare by code unit: 4.0.210 is greater than 4.0 but less than NULL,
// since 4 sorts before N. A field too big to parse also falls back to text.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionWarning,
    ::testing::Values(
        WarningCase{"SameVersionWithFourthField", L"4.0.210", L"4.0.210.5", kNone},
        WarningCase{"NumericBuildNewerFirmware", L"4.0.210", L"4.0.99.1", kUpgradeDriverText},
        WarningCase{"NewerDriverMinor", L"4.0.210", L"4.1.3.0", kUpgradeFirmwareText},
        WarningCase{"ShorterBuildNumber", L"4.0.210", L"4.0.2.0", kUpgradeDriverText},
        WarningCase{"NewerDriverMajor", L"4.0.210", L"10.0.0.0", kUpgradeFirmwareText},
        WarningCase{"LeadingZerosAreNumbersToo", L"4.0.210", L"4.0.0210", kNone},
        WarningCase{"ThreeFieldDriver", L"4.0.210", L"4.0.211", kUpgradeFirmwareText},
        // Not three numbers: the ordinal text comparison decides.
        WarningCase{"TwoFieldDriverSortsAsText", L"4.0.210", L"4.0", kUpgradeDriverText},
        WarningCase{"UnreadableDriverVersion", L"4.0.210", L"NULL", kUpgradeFirmwareText},
        WarningCase{"LettersInDriver", L"4.0.210", L"4.0.2b", kUpgradeFirmwareText},
        WarningCase{"EmptyFirmware", L"", L"4.0.210", kUpgradeFirmwareText},
        WarningCase{"HugeFieldFallsBackToText", L"4.0.210", L"4.0.99999999999", kUpgradeFirmwareText}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the sign counts, not the size of the result.
TEST(VersionWarningLine, SignDecides) {
    EXPECT_EQ(version_warning_line(-7), kUpgradeFirmwareText);
    EXPECT_EQ(version_warning_line(3), kUpgradeDriverText);
    EXPECT_EQ(version_warning_line(0), L"");
    EXPECT_EQ(std::wstring(kUpgradeFirmwareText),
              L"Driver and Firmware Version Do Not Match!! Please Upgrade Firmware.");
}

}  // namespace
}  // namespace desk
