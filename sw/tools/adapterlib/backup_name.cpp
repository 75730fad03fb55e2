/*
 * Builds the backup file name from the prefix, the serial number, the firmware version decoded
 * from its word and a local time stamp. After assembly, every character a plain file name cannot
 * hold becomes a hyphen, and the name is cut to the length limit. Collisions are handled by
 * numbered variants. The clock is the system's unless a test installs its own source.
 */
#include "backup_name.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "board_records.h"

namespace cv {
namespace {

constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr char kReplacement = '-';
constexpr std::size_t kStampBufferSize = 64;

// nullptr selects the system clock.
LocalTimeSource g_time_source = nullptr;

std::tm system_local_time() {
    const std::time_t now = std::time(nullptr);
    std::tm when{};
#ifdef _WIN32
    localtime_s(&when, &now);
#else
    localtime_r(&now, &when);
#endif
    return when;
}

// White space and colons (the time stamp), path separators, the other
// characters Windows refuses in names, control characters and bytes outside
// ASCII (an erased serial field reads 0xFF) all become hyphens.
bool needs_replacement(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return true;
    // A zero byte never reaches strchr, where it would match the terminator, because the check
    // above already returns true for it.
    return std::strchr("\\/:*?\"<>|", c) != nullptr;
}

const char* name_of(const std::array<const char*, 7>& names, int index) {
    return index >= 0 && index < 7 ? names[std::size_t(index)] : "???";
}

const char* month_of(int index) {
    return index >= 0 && index < 12 ? kMonthNames[std::size_t(index)] : "???";
}

}  // namespace

std::string classic_time_stamp(const std::tm& when) {
    char text[kStampBufferSize];
    // tm_year counts from 1900 and is widened before the addition. The day is right-aligned, so
    // the 5th reads "Jan  5".
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %lld", name_of(kDayNames, when.tm_wday),
                  month_of(when.tm_mon), when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec,
                  static_cast<long long>(when.tm_year) + 1900);
    return text;
}

std::string backup_file_name(std::string_view serial, std::uint32_t firmware_version, const std::tm& when) {
    const Version version = decode_version(firmware_version);
    char versions[kStampBufferSize];
    std::snprintf(versions, sizeof versions, "_v%u.%u.%u_", version.major, version.minor, version.sub);
    std::string name = std::string(kBackupFilePrefix) + "_" + std::string(serial) + versions + classic_time_stamp(when);
    for (char& c : name)
        if (needs_replacement(static_cast<unsigned char>(c))) c = kReplacement;
    // A long serial number can push part of the time stamp past the limit, and that part is cut
    // off.
    if (name.size() > kMaxBackupNameLength) name.resize(kMaxBackupNameLength);
    return name;
}

std::string backup_file_name_now(std::string_view serial, std::uint32_t firmware_version) {
    const std::tm when = g_time_source != nullptr ? g_time_source() : system_local_time();
    return backup_file_name(serial, firmware_version, when);
}

std::string numbered_backup_name(const std::string& name, int attempt) {
    if (attempt <= 0) return name;
    const std::string suffix = "_" + std::to_string(attempt + 1);
    // The base is trimmed before the suffix is added. For attempt 1 the suffix is "_2", so at most
    // 253 characters of the name are kept and the result stays within 255.
    return name.substr(0, kMaxBackupNameLength - suffix.size()) + suffix;
}

void set_local_time_source_for_tests(LocalTimeSource source) { g_time_source = source; }

}  // namespace cv
