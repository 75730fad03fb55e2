/*
 * Decides what the Flash Update page does once an update's library call has returned, builds its
 * failure message, and derives the image directory from a path. UpdateEndingFor sorts a result
 * into completed, failed with the flash possibly changed, or failed untouched. UpdateFailedText
 * puts the code into the message and looks up its meaning in a fixed table through ResultMeaning.
 * JobAdapterIndex turns the selected device into the index a job passes, or into no job at all.
 */
#include "flash_page_logic.h"

#include <array>
#include <utility>

namespace desk {

namespace {

// The failure codes after which the flash may already have been changed, so that the restart
// prompt follows the message.
constexpr std::int32_t kCommonFailure = -1;
constexpr std::int32_t kDigestMismatch = 13;
constexpr std::int32_t kFlashWriteFailed = 14;

// ResultMeaning searches this table linearly; a code that is not listed gets kUnknownMeaning.
constexpr std::array<std::pair<std::int32_t, const wchar_t*>, 20> kResultMeanings = {{
    {-1, L"missing argument, no adapter, transport failure or failed flash word read"},
    {1, L"a boot-ROM file could not be written and checked"},
    {5, L"the backup file belongs to a board with another serial number"},
    {7, L"the user-area sector could not be erased"},
    {9, L"the flash lock could not be had"},
    {10, L"a descriptor line is too long"},
    {11, L"nothing of a file was written"},
    {12, L"a flash read failed (or the lock for a digest computation could not be had)"},
    {13, L"an MD5 digest does not match"},
    {14, L"a flash write failed (or the lock for it could not be had)"},
    {16, L"a file is missing, unreadable, too short or could not be written"},
    {18, L"the operator declined at the prompt"},
    {20, L"memory ran out"},
    {21, L"the image directory was not found, or the VPD area could not be read"},
    {23, L"the interface name is not valid"},
    {24, L"the MAC address was refused or not written as asked"},
    {26, L"the board type has no image for this serial number"},
    {27, L"the board type has no image at all"},
    {29, L"the version text is refused"},
    {31, L"the board type or the descriptor is unusable"},
}};

constexpr const wchar_t* kUnknownMeaning = L"an unknown failure";

}  // namespace

std::wstring ImageDirectoryOf(std::wstring path) {
    // An empty or one-character text comes back unchanged, without a backslash added.
    if (path.size() <= 1) return path;
    const std::wstring name = kProgramFileName;
    // Every occurrence of the program name is cut, with each search resuming where the last cut
    // was made; "C:\tools\adapterdesk.exe" becomes "C:\tools\".
    for (auto at = path.find(name); at != std::wstring::npos; at = path.find(name, at)) {
        path.erase(at, name.size());
    }
    // A path that was exactly the program name is empty by now and becomes "\".
    if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
    return path;
}

std::optional<std::int32_t> JobAdapterIndex(std::int32_t iDevice) {
    // A negative device means nothing is selected, so there is no job rather than one aimed at
    // adapter 0.
    if (iDevice < 0) return std::nullopt;
    return iDevice;
}

UpdateEnding UpdateEndingFor(std::optional<std::int32_t> result) {
    // Without a result, the library or its export could not be had and nothing ran.
    if (!result) return UpdateEnding::kFailedUntouched;
    switch (*result) {
    case 0: return UpdateEnding::kCompleted;
    case kCommonFailure:
    case kDigestMismatch:
    case kFlashWriteFailed: return UpdateEnding::kFailedFlashTouched;
    default: return UpdateEnding::kFailedUntouched;
    }
}

std::wstring ResultMeaning(std::int32_t result) {
    for (const auto& [code, meaning] : kResultMeanings) {
        if (code == result) return meaning;
    }
    return kUnknownMeaning;
}

std::wstring UpdateFailedText(std::optional<std::int32_t> result) {
    if (!result) return L"Firmware update failed: adapterlib.dll or its UpdateFlash could not be loaded.";
    return L"Firmware update failed with result " + std::to_wstring(*result) + L": " +
           ResultMeaning(*result) + L".";
}

}  // namespace desk
