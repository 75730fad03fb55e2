#include "info_texts.h"

#include <array>

#include "record_fields.h"

namespace desk {

namespace {

constexpr std::size_t kVersionBytes = 4;
constexpr std::uint32_t kDdrShiftMask = 31;
constexpr std::uint64_t kDdrBaseMb = 2;
constexpr std::size_t kMacDigits = 12;
constexpr std::size_t kMacGroup = 2;

constexpr std::array<const wchar_t*, 4> kCacheStatusTexts = {
    L"Enabled - OK",
    L"Not enabled - OK",
    L"Not enabled - Not OK",
    L"Enabled - Not OK",
};
constexpr const wchar_t* kUnknownCacheText = L"( Unknown )";

}  // namespace

std::wstring VersionText(std::span<const std::uint8_t> version) {
    std::array<std::uint8_t, kVersionBytes> b{};
    for (std::size_t i = 0; i < kVersionBytes && i < version.size(); ++i) b[i] = version[i];
    const unsigned build = static_cast<unsigned>(b[2]) | (static_cast<unsigned>(b[3]) << 8);
    return std::to_wstring(b[0]) + L"." + std::to_wstring(b[1]) + L"." + std::to_wstring(build);
}

std::wstring OnBoardMemoryText(std::uint32_t ddrCode, std::uint32_t qdrMb) {
    const std::uint64_t ddrMb = kDdrBaseMb << (ddrCode & kDdrShiftMask);
    return std::to_wstring(ddrMb) + L" MB DDR," + std::to_wstring(qdrMb) + L" MB QDR";
}

std::wstring CacheStatusText(std::uint32_t code) {
    return code < kCacheStatusTexts.size() ? kCacheStatusTexts[code] : kUnknownCacheText;
}

std::wstring HardwareMacText(std::span<const char> macText) {
    std::wstring text;
    for (std::size_t i = 0; i < macText.size() && i < kMacDigits && macText[i] != '\0'; ++i) {
        if (i > 0 && i % kMacGroup == 0) text.push_back(L':');
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(macText[i])));
    }
    return text;
}

}  // namespace desk
