// A scripted stand-in for the library exports the pages call: a table
// whose context is the stand-in itself, with a log of every call and
// switches to make an export missing or failing.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "library_calls.h"

namespace desk::testing {

// Derives from the LibraryExports table, so it can go wherever the real table is passed. Each
// entry is a captureless lambda that turns the context pointer back into this object.
class FakeExports : public LibraryExports {
public:
    // context is set to this, which is how the lambdas reach the fields below. GetAdapterInfo and
    // GetPortNumber are left null, so this table offers neither export.
    FakeExports()
        : LibraryExports{
              .context = this,
              .GetAdapterInfo = nullptr,
              .GetBoardInfo = [](void* c, std::int32_t i, void* info,
                                 void* sum) { return Self(c).BoardInfo(i, info, sum); },
              .GetPortNumber = nullptr,
              .GetBoardFirmwareVersion = [](void* c, std::int32_t i, void* v) { return Self(c).FirmwareVersion(i, v); },
              .GetBoardBiosVersion = [](void* c, std::int32_t i, void* v) { return Self(c).BiosVersion(i, v); },
              .GetLinkStatus = [](void* c, std::int32_t i) { return Self(c).LinkStatus(i); },
              .GetMacAddr = [](void* c, std::int32_t i, char* text) { return Self(c).MacAddr(i, text); },
              .GetDiagnosticsInfo = [](void* c, std::int32_t i,
                                       void* info) { return Self(c).DiagnosticsInfo(i, info); },
              .RunDiagTests = [](void* c, std::int32_t i, std::uint32_t flags) { return Self(c).DiagTests(i, flags); },
              .GetFirmwareFileVersion = [](void* c, const char*, std::int32_t*) {
                  // The firmware-file, flash, restore and progress entries only log the call and
                  // return 0; they write nothing into their output arguments.
                  return Self(c).Enter("GetFirmwareFileVersion", 0) ? ExportResult(0) : std::nullopt;
              },
              .UpdateFlash = [](void* c, std::int32_t i, const char*) {
                  return Self(c).Enter("UpdateFlash", i) ? ExportResult(0) : std::nullopt;
              },
              .RestoreBackupFlash = [](void* c, std::int32_t i, const char*) {
                  return Self(c).Enter("RestoreBackupFlash", i) ? ExportResult(0) : std::nullopt;
              },
              .GetFlashProgressInfo = [](void* c, void*) {
                  return Self(c).Enter("GetFlashProgressInfo", 0) ? ExportResult(0) : std::nullopt;
              }} {}

    // Record contents handed out.
    std::vector<std::uint8_t> boardInfo = std::vector<std::uint8_t>(308, 0);
    // memcpy copies each whole vector, so the caller's buffer must be at least this size. PutU32
    // past the end grows a vector and so enlarges the copy as well.
    std::vector<std::uint8_t> summary = std::vector<std::uint8_t>(337, 0);
    // The bytes 4, 0, 0xD2 (210) show as "4.0.210" in the information test, and the BIOS bytes 1,
    // 2, 3 show as "1.2.3".
    std::vector<std::uint8_t> firmware = {4, 0, 0xD2, 0};
    std::vector<std::uint8_t> bios = {1, 2, 3, 0};
    std::vector<std::uint8_t> diagInfo = std::vector<std::uint8_t>(20, 0);
    // Returned unchanged by GetLinkStatus: the information test reads 0 as "UP" and 1 as "DOWN".
    std::int32_t linkStatus = 0;
    // Returned by GetMacAddr after macText is copied; -1 shows as "Bad Mac Address".
    std::int32_t macResult = 0;
    // Copied without a terminating zero, so what follows it in the caller's buffer is the caller's
    // own.
    std::string macText = "021122001234";
    std::map<std::uint32_t, std::int32_t> diagResults;  // by flag; default: the flag (pass)

    std::set<std::string> missing;  // exports that cannot be found
    std::set<std::string> failing;  // exports that raise a failure
    std::vector<std::string> calls; // "Name(arg)" in call order

    // Calls of `name` ("GetMacAddr"), or of one exact call ("GetMacAddr(2)").
    int CallCount(const std::string& name) const {
        // A name containing '(' must equal an entry exactly. Otherwise an entry counts if it
        // starts with the name plus "(", so "GetMac" does not match "GetMacAddr(2)".
        const bool exact = name.find('(') != std::string::npos;
        int n = 0;
        for (const auto& c : calls) n += exact ? c == name : c.rfind(name + "(", 0) == 0;
        return n;
    }

private:
    // Valid only for a context set by this class's constructor.
    static FakeExports& Self(void* context) { return *static_cast<FakeExports*>(context); }

    ExportResult BoardInfo(std::int32_t i, void* info, void* sum) {
        if (!Enter("GetBoardInfo", i)) return std::nullopt;
        std::memcpy(info, boardInfo.data(), boardInfo.size());
        std::memcpy(sum, summary.data(), summary.size());
        return 0;
    }
    ExportResult FirmwareVersion(std::int32_t i, void* v) {
        if (!Enter("GetBoardFirmwareVersion", i)) return std::nullopt;
        std::memcpy(v, firmware.data(), firmware.size());
        return 0;
    }
    ExportResult BiosVersion(std::int32_t i, void* v) {
        if (!Enter("GetBoardBiosVersion", i)) return std::nullopt;
        std::memcpy(v, bios.data(), bios.size());
        return 0;
    }
    ExportResult LinkStatus(std::int32_t i) {
        if (!Enter("GetLinkStatus", i)) return std::nullopt;
        return linkStatus;
    }
    ExportResult MacAddr(std::int32_t i, char* text) {
        if (!Enter("GetMacAddr", i)) return std::nullopt;
        std::memcpy(text, macText.data(), macText.size());
        return macResult;
    }
    ExportResult DiagnosticsInfo(std::int32_t i, void* info) {
        if (!Enter("GetDiagnosticsInfo", i)) return std::nullopt;
        std::memcpy(info, diagInfo.data(), diagInfo.size());
        return 0;
    }
    ExportResult DiagTests(std::int32_t i, std::uint32_t flags) {
        // The logged argument is the flag mask, not the adapter index, so a call appears as e.g.
        // "RunDiagTests(256)".
        if (!Enter("RunDiagTests", static_cast<long long>(flags))) return std::nullopt;
        (void)i;
        const auto it = diagResults.find(flags);
        // Without a scripted result the flags come back unchanged, which mark_for reads as a tick.
        return it == diagResults.end() ? static_cast<std::int32_t>(flags) : it->second;
    }
    // A missing export returns false before logging, so it never appears in calls. A failing
    // export is logged first and then throws, so CallCount includes failed attempts.
    bool Enter(const std::string& name, long long arg) {
        if (missing.count(name)) return false;
        calls.push_back(name + "(" + std::to_string(arg) + ")");
        if (failing.count(name)) throw std::runtime_error(name + " failed");
        return true;
    }
};

// Uses the same context pattern for the two failure callbacks, keeping binding and fill messages
// in separate lists in arrival order.
class RecordingMessages : public FailureMessages {
public:
    RecordingMessages()
        : FailureMessages{.context = this,
                          .binding_failure = [](void* c, const char* d) { Self(c).binding.emplace_back(d); },
                          .fill_failure = [](void* c, const char* d) { Self(c).fill.emplace_back(d); }} {}
    std::vector<std::string> binding;
    std::vector<std::string> fill;

private:
    static RecordingMessages& Self(void* context) { return *static_cast<RecordingMessages*>(context); }
};

}  // namespace desk::testing
