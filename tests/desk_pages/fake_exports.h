// A scripted stand-in for the library exports the pages call, with a log
// of every call and switches to make an export missing or failing.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "page_exports.h"

namespace desk::testing {

class FakeExports : public PageExports {
public:
    // Record contents handed out.
    std::vector<std::uint8_t> boardInfo = std::vector<std::uint8_t>(308, 0);
    std::vector<std::uint8_t> summary = std::vector<std::uint8_t>(337, 0);
    std::vector<std::uint8_t> firmware = {4, 0, 0xD2, 0};
    std::vector<std::uint8_t> bios = {1, 2, 3, 0};
    std::vector<std::uint8_t> diagInfo = std::vector<std::uint8_t>(20, 0);
    std::int32_t linkStatus = 0;
    std::int32_t macResult = 0;
    std::string macText = "021122001234";
    std::map<std::uint32_t, std::int32_t> diagResults;  // by flag; default: the flag (pass)

    std::set<std::string> missing;  // exports that cannot be found
    std::set<std::string> failing;  // exports that raise a failure
    std::vector<std::string> calls; // "Name(arg)" in call order

    ExportResult GetBoardInfo(std::int32_t i, void* info, void* sum) override {
        if (!Enter("GetBoardInfo", i)) return std::nullopt;
        std::memcpy(info, boardInfo.data(), boardInfo.size());
        std::memcpy(sum, summary.data(), summary.size());
        return 0;
    }
    ExportResult GetBoardFirmwareVersion(std::int32_t i, void* v) override {
        if (!Enter("GetBoardFirmwareVersion", i)) return std::nullopt;
        std::memcpy(v, firmware.data(), firmware.size());
        return 0;
    }
    ExportResult GetBoardBiosVersion(std::int32_t i, void* v) override {
        if (!Enter("GetBoardBiosVersion", i)) return std::nullopt;
        std::memcpy(v, bios.data(), bios.size());
        return 0;
    }
    ExportResult GetLinkStatus(std::int32_t i) override {
        if (!Enter("GetLinkStatus", i)) return std::nullopt;
        return linkStatus;
    }
    ExportResult GetMacAddr(std::int32_t i, char* text) override {
        if (!Enter("GetMacAddr", i)) return std::nullopt;
        std::memcpy(text, macText.data(), macText.size());
        return macResult;
    }
    ExportResult GetDiagnosticsInfo(std::int32_t i, void* info) override {
        if (!Enter("GetDiagnosticsInfo", i)) return std::nullopt;
        std::memcpy(info, diagInfo.data(), diagInfo.size());
        return 0;
    }
    ExportResult RunDiagTests(std::int32_t i, std::uint32_t flags) override {
        if (!Enter("RunDiagTests", static_cast<long long>(flags))) return std::nullopt;
        (void)i;
        const auto it = diagResults.find(flags);
        return it == diagResults.end() ? static_cast<std::int32_t>(flags) : it->second;
    }
    ExportResult GetFirmwareFileVersion(const char*, std::int32_t*) override {
        return Enter("GetFirmwareFileVersion", 0) ? ExportResult(0) : std::nullopt;
    }
    ExportResult UpdateFlash(std::int32_t i, const char*) override {
        return Enter("UpdateFlash", i) ? ExportResult(0) : std::nullopt;
    }
    ExportResult RestoreBackupFlash(std::int32_t i, const char*) override {
        return Enter("RestoreBackupFlash", i) ? ExportResult(0) : std::nullopt;
    }
    ExportResult GetFlashProgressInfo(void*) override {
        return Enter("GetFlashProgressInfo", 0) ? ExportResult(0) : std::nullopt;
    }

    // Calls of `name` ("GetMacAddr"), or of one exact call ("GetMacAddr(2)").
    int CallCount(const std::string& name) const {
        const bool exact = name.find('(') != std::string::npos;
        int n = 0;
        for (const auto& c : calls) n += exact ? c == name : c.rfind(name + "(", 0) == 0;
        return n;
    }

private:
    bool Enter(const std::string& name, long long arg) {
        if (missing.count(name)) return false;
        calls.push_back(name + "(" + std::to_string(arg) + ")");
        if (failing.count(name)) throw std::runtime_error(name + " failed");
        return true;
    }
};

class RecordingMessages : public FailureMessages {
public:
    void BindingFailure(const char* description) override { binding.emplace_back(description); }
    void FillFailure(const char* description) override { fill.emplace_back(description); }
    std::vector<std::string> binding;
    std::vector<std::string> fill;
};

}  // namespace desk::testing
