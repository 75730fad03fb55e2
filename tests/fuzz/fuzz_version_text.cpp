// Feeds version texts: the boot-ROM version of a descriptor (the text up to
// the first NUL), and the desktop tool's firmware and driver versions (the
// input split at its first line feed, one character per byte). An accepted
// boot-ROM version has at most 15 characters and two dots at least; the
// firmware/driver comparison is antisymmetric and a text equals itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "boot_descriptor.h"
#include "fuzz_support.h"
#include "info_texts.h"
#include "record_fields.h"
#include "result_codes.h"
#include "session.h"
#include "version_check.h"

namespace {

using cv::fuzz::require;

// Parsed in a Session of its own: no device is needed to parse.
void check_bootrom_version(const std::string& text) {
    cv::Session session;
    cv::BootRomVersion version;
    const std::int32_t parsed = cv::parse_bootrom_version(session, text.c_str(), version);
    require(parsed == 0 || parsed == cv::result::kVersionRefused, "parse_bootrom_version gave " + std::to_string(parsed));
    if (parsed != 0) return;
    require(text.size() <= cv::kVersionTextLimit, "accepted a version text longer than 15 characters");
    require(std::count(text.begin(), text.end(), '.') >= 2, "accepted a version text with fewer than two dots");
    // The stored word carries exactly the three fields.
    const std::uint32_t word = version.word();
    require((word & 0xFF) == version.major && ((word >> 8) & 0xFF) == version.minor && (word >> 16) == version.build,
            "the version word does not carry its fields");
}

void check_driver_comparison(const std::wstring& firmware, const std::wstring& driver) {
    const std::wstring truncated = desk::truncate_driver_version(driver);
    require(driver.compare(0, truncated.size(), truncated) == 0, "the truncated driver version is no prefix");
    require(std::count(truncated.begin(), truncated.end(), L'.') <= 2,
            "the truncated driver version keeps a third dot");
    const int forward = desk::compare_firmware_with_driver(firmware, truncated);
    const int backward = desk::compare_firmware_with_driver(truncated, firmware);
    require(forward >= -1 && forward <= 1, "comparison outside -1..1");
    require(forward == -backward, "the version comparison is not antisymmetric");
    require(desk::compare_firmware_with_driver(firmware, firmware) == 0, "a version differs from itself");
    const std::wstring line = desk::version_warning_line(forward);
    require(line.empty() == (forward == 0), "a warning for equal versions, or none for different ones");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_bootrom_version(cv::fuzz::text_of(data, size));

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(bytes.find('\n'), bytes.size());
    const std::string firmware = bytes.substr(0, split);
    const std::string driver = split < bytes.size() ? bytes.substr(split + 1) : std::string();
    check_driver_comparison(desk::widen_bytes(firmware), desk::widen_bytes(driver));

    const std::wstring shown = desk::version_text(std::span<const std::uint8_t>(data, std::min<std::size_t>(size, 4)));
    require(!shown.empty() && shown.size() <= 13, "version text of odd length");  // "255.255.65535"
    return 0;
}
