/*
 * Asks the operator a yes/no question on the process's own terminal. OperatorTerminal::open picks
 * the platform class at compile time, a Windows console or /dev/tty, and returns null when there
 * is none. The class owns the handles it opened and closes them when destroyed. ask works only
 * through the virtual write and read_char, so line reading and the answer rules are shared by both
 * platforms.
 */
#include "confirmation.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace cv::ctl {
namespace {

// Characters past this limit are still read, so the whole line is consumed, but they are not kept.
constexpr std::size_t kLongestAnswer = 64;

#ifdef _WIN32

// The console's input and screen buffers. A console without a window (a
// program started with CREATE_NO_WINDOW, or from a service) has nobody to
// answer it and counts as none.
class ConsoleTerminal : public OperatorTerminal {
public:
    static std::unique_ptr<OperatorTerminal> open() {
        if (GetConsoleWindow() == nullptr) return nullptr;
        const HANDLE in = open_buffer(L"CONIN$");
        if (in == INVALID_HANDLE_VALUE) return nullptr;
        const HANDLE out = open_buffer(L"CONOUT$");
        // The input handle is closed first so a failed open leaks nothing.
        if (out == INVALID_HANDLE_VALUE) {
            CloseHandle(in);
            return nullptr;
        }
        return std::unique_ptr<OperatorTerminal>(new ConsoleTerminal(in, out));
    }
    ~ConsoleTerminal() override {
        CloseHandle(in_);
        CloseHandle(out_);
    }

protected:
    void write(const std::string& text) override {
        DWORD written = 0;
        WriteFile(out_, text.data(), DWORD(text.size()), &written, nullptr);
    }
    // One byte per ReadFile. A console line ends in "\r\n"; is_yes trims the '\r' together with
    // other trailing whitespace.
    int read_char() override {
        char c = 0;
        DWORD got = 0;
        if (!ReadFile(in_, &c, 1, &got, nullptr) || got == 0) return -1;
        if (c == '\x1a') return -1;  // Ctrl+Z: end of input
        return static_cast<unsigned char>(c);
    }

private:
    ConsoleTerminal(HANDLE in, HANDLE out) : in_(in), out_(out) {}
    static HANDLE open_buffer(const wchar_t* name) {
        return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }
    HANDLE in_;
    HANDLE out_;
};

using PlatformTerminal = ConsoleTerminal;

#else

// The controlling terminal; opening /dev/tty fails (ENXIO) without one.
class TtyTerminal : public OperatorTerminal {
public:
    static std::unique_ptr<OperatorTerminal> open() {
        // O_NOCTTY keeps this open from changing the controlling terminal, and O_CLOEXEC keeps the
        // descriptor out of child processes.
        const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        return std::unique_ptr<OperatorTerminal>(new TtyTerminal(fd));
    }
    ~TtyTerminal() override { ::close(fd_); }

protected:
    void write(const std::string& text) override {
        std::size_t done = 0;
        // Partial writes continue from where they stopped and EINTR is retried; any other error,
        // or a zero write, drops the rest silently.
        while (done < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += std::size_t(n);
        }
    }
    int read_char() override {
        char c = 0;
        for (;;) {
            const ssize_t n = ::read(fd_, &c, 1);
            if (n == 1) return static_cast<unsigned char>(c);
            if (n < 0 && errno == EINTR) continue;
            return -1;
        }
    }

private:
    explicit TtyTerminal(int fd) : fd_(fd) {}
    int fd_;
};

using PlatformTerminal = TtyTerminal;

#endif

// The answer is taken by value so it can be trimmed and lowered. "YES \r" becomes "yes", but "
// yes" with a leading space does not match.
bool is_yes(std::string answer) {
    while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back()))) answer.pop_back();
    for (char& c : answer) c = char(std::tolower(static_cast<unsigned char>(c)));
    return answer == "y" || answer == "yes";
}

}  // namespace

std::unique_ptr<OperatorTerminal> OperatorTerminal::open() { return PlatformTerminal::open(); }

bool OperatorTerminal::ask(const std::string& what) {
    write(what + "Proceed? [y/N] ");
    std::string answer;
    int c = 0;
    while ((c = read_char()) != -1 && c != '\n')
        if (answer.size() < kLongestAnswer) answer.push_back(char(c));
    // A terminal echoes the operator's Enter; end of input leaves the line open.
    if (c != '\n') write("\n");
    // End of input gives no even when "y" was typed before it.
    return c != -1 && is_yes(answer);
}

}  // namespace cv::ctl
