/*
 * Holds the Flash Update page's rules in snake_case form: the image directory taken from a path,
 * the adapter a job acts on, and the ending and failure text of an update. Result meanings come
 * from the shared cv::result table, widened to wide text.
 */
#include "flash_update_rules.h"

#include "record_fields.h"
#include "result_codes.h"

namespace desk {

std::wstring image_directory_of(std::wstring path) {
    if (path.size() <= 1) return path;
    const std::wstring name = kProgramFileName;
    // Every program-name occurrence is cut, so "C:\tools\adapterdesk.exe" becomes "C:\tools\".
    for (auto at = path.find(name); at != std::wstring::npos; at = path.find(name, at)) {
        path.erase(at, name.size());
    }
    if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
    return path;
}

std::optional<std::int32_t> job_adapter_index(std::int32_t device) {
    if (device < 0) return std::nullopt;
    return device;
}

UpdateEnding update_ending_for(ExportResult result) {
    // An empty ExportResult means the export could not be called, so the flash was not touched.
    if (!result) return UpdateEnding::kFailedUntouched;
    switch (*result) {
    case 0: return UpdateEnding::kCompleted;
    // After these codes the flash may have changed, so the restart prompt follows.
    case cv::result::kFailed:
    case cv::result::kDigestMismatch:
    case cv::result::kFlashWriteFailed: return UpdateEnding::kFailedFlashTouched;
    default: return UpdateEnding::kFailedUntouched;
    }
}

std::wstring result_meaning(std::int32_t result) { return widen_bytes(cv::result::meaning_of(result)); }

std::wstring update_failed_text(ExportResult result) {
    if (!result) return L"Firmware update failed: adapterlib.dll or its UpdateFlash could not be loaded.";
    return L"Firmware update failed with result " + std::to_wstring(*result) + L": " + result_meaning(*result) + L".";
}

}  // namespace desk
