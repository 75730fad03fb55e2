/*
 * Puts up the tool's OK-only message boxes, captioned with the executable's base name, or hands
 * each text to a test sink when one is installed through the shared atomic pointer, which worker
 * threads read as well.
 */
#include "message_box.h"

#include <atomic>

#include "text_convert.h"

namespace {

constexpr DWORD kModulePathMax = 1024;
std::atomic<MessageSink*> g_sink{nullptr};

}  // namespace

std::wstring ProgramName() {
    wchar_t path[kModulePathMax] = {};
    GetModuleFileNameW(nullptr, path, kModulePathMax);
    std::wstring name(path);
    const std::size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}

void ShowMessage(HWND owner, const std::wstring& text) {
    const std::wstring caption = ProgramName();
    if (MessageSink* sink = g_sink.load()) {
        sink->Show(owner, text, caption);
        return;
    }
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK);
}

void ReportLibraryFailure(HWND owner, const std::exception& failure) {
    ShowMessage(owner, L"Error in Loading adapterlib.dll");
    // The prefix and the description are joined with no separator.
    ShowMessage(owner, L"error" + WidenBytes(failure.what()));
}

void SetMessageSink(MessageSink* sink) { g_sink.store(sink); }
