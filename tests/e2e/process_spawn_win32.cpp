/*
 * Starts a program on Windows with CreateProcessW and waits for it, for at most two minutes. It
 * opens inheritable handles for input (a file or NUL), output and error, and builds a quoted
 * command line that the C runtime splits back into the same arguments. It also builds a sorted
 * Unicode environment block from this process's environment plus the requested changes. Every
 * handle, including the child's process and thread handles, is owned by a Handle object and closed
 * when the function returns or throws. The returned status is the child's full 32-bit exit code.
 */
#include "process_spawn.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace cv::e2e {

namespace {

namespace fs = std::filesystem;

// A program that has not ended after this long is stopped and reported.
constexpr DWORD kTimeoutMs = 120000;

std::runtime_error win32_error(const std::string& what) {
    // This is built right after the failing call, so GetLastError still holds that call's error
    // code.
    return std::runtime_error(what + " failed, error " + std::to_string(GetLastError()));
}

// Converts UTF-8 to UTF-16 with two calls: the first gives the length, the second fills a string
// of that length. An empty string returns early, because a length of zero would read as a failure.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Quotes one argument so that the C runtime's command-line parser gives it
// back unchanged: backslashes double only before a quote.
std::wstring quote(const std::wstring& arg) {
    // An argument with no blank or quote is passed as it is. An empty argument always gets quotes,
    // which makes it `""`; without them it would disappear from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are counted and written only when the next character is known. Before a
        // quote they are doubled, plus one more to escape the quote. For example, `\"mix` becomes
        // `"\\\"mix"`, which the parser reads back as `\"mix`.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Backslashes at the end are doubled because the closing quote follows them. For example, `a
    // b\` becomes `"a b\\"`.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring command_line(const ProcessRequest& request) {
    // The zeroth argument defaults to the program's file name without its directory, as on POSIX.
    std::wstring line = quote(request.argv0.empty() ? request.program.filename().wstring() : widen(request.argv0));
    for (const std::string& arg : request.args) line += L" " + quote(widen(arg));
    return line;
}

// The variable name of an entry; entries such as "=C:=C:\x" begin with '='.
std::wstring name_of(const std::wstring& entry) {
    // The search starts at index 1, so a leading '=' stays part of the name. For example,
    // "=C:=C:\x" gives "=C:", while "PATH=x" gives "PATH".
    return entry.substr(0, entry.find(L'=', 1));
}

bool same_name(const std::wstring& a, const std::wstring& b) {
    // Ordinal comparison ignoring case, so "Path" and "PATH" count as the same variable name.
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::vector<wchar_t> environment_block(const std::vector<EnvChange>& changes) {
    std::vector<std::wstring> env;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // GetEnvironmentStringsW returns strings one after another, each ending in a NUL, with an
        // empty string marking the end. Each pass steps over one string and its NUL.
        for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) env.emplace_back(p);
        FreeEnvironmentStringsW(block);
    }
    for (const EnvChange& change : changes) {
        const std::wstring name = widen(change.name);
        // Every entry with the same name, whatever its case, is removed before the new value is
        // appended. So a later change wins, and a change without a value leaves the name unset.
        std::erase_if(env, [&](const std::wstring& entry) { return same_name(name_of(entry), name); });
        if (change.value) env.push_back(name + L"=" + widen(*change.value));
    }
    // The block is sorted by name without regard to case, which is the order Windows expects of an
    // environment block.
    std::sort(env.begin(), env.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    std::vector<wchar_t> out;
    for (const std::wstring& entry : env) {
        out.insert(out.end(), entry.begin(), entry.end());
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    // Each entry ends in a NUL, and one more NUL ends the block. An empty environment would leave
    // only that single NUL, so a second NUL is added to make the empty block two NULs long.
    if (out.size() == 1) out.push_back(L'\0');
    return out;
}

// Closes the handle it holds when destroyed, unless the handle is null or INVALID_HANDLE_VALUE. It
// cannot be copied, so each handle is closed once.
class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle() {
        if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Opens a file whose handle the child inherits as one of its std streams.
HANDLE inheritable_file(const std::wstring& path, bool write) {
    SECURITY_ATTRIBUTES sa{.nLength = sizeof(sa), .lpSecurityDescriptor = nullptr, .bInheritHandle = TRUE};
    // Output files are created or truncated. Input files must already exist. The share flags let
    // other openers read, write or delete the file while this handle is open.
    const HANDLE h = CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                                 write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw win32_error("CreateFileW " + fs::path(path).string());
    return h;
}

std::uint32_t wait_for(HANDLE process) {
    // A timeout or a failed wait terminates the child with a fixed exit code and throws, so a hung
    // program ends the test instead of blocking it.
    if (WaitForSingleObject(process, kTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process, 0xDEAD);
        throw std::runtime_error("program did not end in time");
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) throw win32_error("GetExitCodeProcess");
    return code;
}

}  // namespace

std::uint32_t spawn_and_wait(const ProcessRequest& request, const fs::path& out_file,
                             const fs::path& err_file) {
    const Handle in(inheritable_file(request.stdin_file.empty() ? L"NUL" : fs::absolute(request.stdin_file).wstring(), false));
    const Handle out(inheritable_file(fs::absolute(out_file).wstring(), true));
    // The error file is opened even when the streams are merged, so it is created in both cases.
    const Handle err(inheritable_file(fs::absolute(err_file).wstring(), true));

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    // When merged, standard output and standard error get the same handle, so both streams write
    // into the output file.
    startup.hStdError = request.merge_streams ? out.get() : err.get();

    const std::wstring program = fs::absolute(request.program).wstring();
    std::wstring line = command_line(request);
    std::vector<wchar_t> env = environment_block(request.env);
    const std::wstring dir = request.working_dir.empty() ? L"" : fs::absolute(request.working_dir).wstring();

    PROCESS_INFORMATION info{};
    // Handle inheritance is on so the child receives the three standard handles.
    // CREATE_UNICODE_ENVIRONMENT matches the wide-character block. CreateProcessW may modify the
    // command-line buffer, which is why a writable `line.data()` is passed.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                        dir.empty() ? nullptr : dir.c_str(), &startup, &info)) {
        throw win32_error("CreateProcessW " + fs::path(program).string());
    }
    // The process and thread handles are wrapped only after a successful start, so they are closed
    // whether wait_for returns or throws.
    const Handle process(info.hProcess);
    const Handle thread(info.hThread);
    return wait_for(process.get());
}

}  // namespace cv::e2e
