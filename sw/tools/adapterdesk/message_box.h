// Message boxes of the desktop tool: caption = the program's name (the
// executable's file name without its extension), OK button only. Tests
// install a sink that records the texts instead of showing them (a modal
// box would stop a test that drives the windows on the same thread).
#ifndef ADAPTERDESK_MESSAGE_BOX_H
#define ADAPTERDESK_MESSAGE_BOX_H

#include <windows.h>

#include <exception>
#include <string>

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void Show(HWND owner, const std::wstring& text, const std::wstring& caption) = 0;
};

// Shows `text` with an OK button; `owner` may be null (worker threads).
void ShowMessage(HWND owner, const std::wstring& text);
// The two boxes of a failure caught around a library call:
// "Error in Loading adapterlib.dll", then "error" + the description.
void ReportLibraryFailure(HWND owner, const std::exception& failure);
// The program's name, used as the caption.
std::wstring ProgramName();
// Replaces the real message boxes (nullptr restores them). For tests.
void SetMessageSink(MessageSink* sink);

#endif
