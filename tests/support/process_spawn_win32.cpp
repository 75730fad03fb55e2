/*
 * Runs a child process with CreateProcessW and waits for it, optionally within a time limit.
 * Strings are widened from UTF-8. The command line quotes argv0 (or the program's file name) and
 * each argument, and the environment block is this process's environment with the request's
 * changes, sorted. When stdout_file is set, the std streams go to inheritable file handles that
 * Handle objects hold for the call; otherwise the child shares this process's streams and console.
 */
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process_spawn.h"

namespace cv::testsupport {
namespace {

namespace fs = std::filesystem;

// GetLastError is read here, so this must be called straight after the failing call.
std::string win32_error(const std::string& what) {
    return what + " failed, error " + std::to_string(GetLastError());
}

std::wstring widen(const std::string& text) {
    // Returns early because a zero-length input cannot be passed to MultiByteToWideChar. Otherwise
    // the first call measures the result and the second converts into a string of that size.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Quotes one argument so that the C runtime's command-line parser gives it
// back unchanged: backslashes double only before a quote.
std::wstring quote(const std::wstring& arg) {
    // An empty argument still gets quotes, or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes before a quote becomes 2n+1, so the quote stays literal; before
        // any other character it stays n. For example, a\"b becomes "a\\\"b".
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring command_line(const SpawnRequest& request) {
    std::wstring line = quote(request.argv0.empty() ? request.program.filename().wstring() : widen(request.argv0));
    for (const std::string& arg : request.args) line += L" " + quote(widen(arg));
    return line;
}

// The variable name of an entry; entries such as "=C:=C:\x" begin with '='.
std::wstring name_of(const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); }

bool same_name(const std::wstring& a, const std::wstring& b) {
    // Environment names are compared by ordinal, ignoring case, so Path and PATH are one variable.
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::vector<wchar_t> environment_block(const std::vector<EnvChange>& changes) {
    std::vector<std::wstring> env;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block holds NUL-terminated entries and ends at the first empty one.
        for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) env.emplace_back(p);
        FreeEnvironmentStringsW(block);
    }
    for (const EnvChange& change : changes) {
        const std::wstring name = widen(change.name);
        // Drops every entry of that name, in any letter case, before appending the new value.
        std::erase_if(env, [&](const std::wstring& entry) { return same_name(name_of(entry), name); });
        if (change.value) env.push_back(name + L"=" + widen(*change.value));
    }
    // Whole entries are sorted with the same case-insensitive ordinal comparison used for names.
    std::sort(env.begin(), env.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    std::vector<wchar_t> out;
    for (const std::wstring& entry : env) {
        out.insert(out.end(), entry.begin(), entry.end());
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    // With no entries the block is just one NUL, so a second is added and it still ends in two.
    if (out.size() == 1) out.push_back(L'\0');
    return out;
}

class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle() { reset(nullptr); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void reset(HANDLE h) {
        if (valid()) CloseHandle(h_);
        h_ = h;
    }
    HANDLE get() const { return h_; }
    // Both null and INVALID_HANDLE_VALUE count as no handle, since CreateFileW reports failure
    // with the latter.
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// Opens a file whose handle the child inherits as one of its std streams.
HANDLE inheritable_file(const fs::path& path, bool write) {
    // bInheritHandle lets the child receive this handle. That happens only because CreateProcessW
    // is called with inheritance on when streams go to files.
    SECURITY_ATTRIBUTES sa{.nLength = sizeof(sa), .lpSecurityDescriptor = nullptr, .bInheritHandle = TRUE};
    return CreateFileW(path.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The child's standard streams when they go to files; none when the child
// shares this process's own.
struct StreamFiles {
    Handle in;
    Handle out;
    Handle err;
    std::string error;
};

bool open_into(Handle& handle, const fs::path& path, bool write, std::string& error) {
    handle.reset(inheritable_file(path, write));
    // Only the first failure is recorded, yet the remaining files are still opened.
    if (!handle.valid() && error.empty()) error = win32_error("CreateFileW " + path.string());
    return handle.valid();
}

void open_streams(const SpawnRequest& request, StreamFiles& files) {
    if (!request.inherit_stdin)
        open_into(files.in, request.stdin_file.empty() ? fs::path("NUL") : fs::absolute(request.stdin_file), false,
                  files.error);
    open_into(files.out, fs::absolute(request.stdout_file), true, files.error);
    if (!request.stderr_file.empty()) open_into(files.err, fs::absolute(request.stderr_file), true, files.error);
}

SpawnResult wait_for(HANDLE process, std::uint32_t time_limit_ms) {
    // A limit of 0 means wait forever. On timeout or a failed wait, the child is terminated with
    // exit code 0xDEAD, and the result reports it as not ended without waiting for it to go.
    if (WaitForSingleObject(process, time_limit_ms == 0 ? INFINITE : time_limit_ms) != WAIT_OBJECT_0) {
        TerminateProcess(process, 0xDEAD);
        return {false, 0, "program did not end in time"};
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return {false, 0, win32_error("GetExitCodeProcess")};
    return {true, code, {}};
}

}  // namespace

SpawnResult spawn_and_wait(const SpawnRequest& request) {
    const bool to_files = !request.stdout_file.empty();
    StreamFiles files;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (to_files) {
        open_streams(request, files);
        if (!files.error.empty()) return {false, 0, files.error};
        startup.dwFlags = STARTF_USESTDHANDLES;
        // stderr falls back to the stdout handle when no stderr file was opened.
        startup.hStdInput = request.inherit_stdin ? GetStdHandle(STD_INPUT_HANDLE) : files.in.get();
        startup.hStdOutput = files.out.get();
        startup.hStdError = files.err.valid() ? files.err.get() : files.out.get();
    }

    const std::wstring program = fs::absolute(request.program).wstring();
    std::wstring line = command_line(request);
    std::vector<wchar_t> env = environment_block(request.env);
    const std::wstring dir = request.working_dir.empty() ? L"" : fs::absolute(request.working_dir).wstring();
    // A program that shares this process's streams shares its console too.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (to_files ? CREATE_NO_WINDOW : 0);

    PROCESS_INFORMATION info{};
    // line.data() is passed because CreateProcessW may write into the command-line buffer. A null
    // directory makes the child start in this process's current directory.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, to_files, flags, env.data(),
                        dir.empty() ? nullptr : dir.c_str(), &startup, &info))
        return {false, 0, win32_error("CreateProcessW " + fs::path(program).string())};
    // Both handles close when this function returns, after the wait.
    const Handle process(info.hProcess);
    const Handle thread(info.hThread);
    return wait_for(process.get(), request.time_limit_ms);
}

}  // namespace cv::testsupport
