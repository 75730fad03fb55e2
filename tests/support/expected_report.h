// The board report as the tools print it, built from the facts of a test's
// board, so that tests state what differs between boards instead of
// pasting the whole report again.
#pragma once

#include <string>
#include <vector>

namespace cv::testsupport {

struct ReportFacts {
    std::string serial = "MX7A0001";
    std::string chip_revision = "B0";
    std::string board_type = "11 (10G Fiber)";
    int core_mhz = 500;
    int memory_mhz = 200;
    int crystal_mhz = 25;
    std::string ddr = "256 MB, ECC Enabled";
    std::string qdr = "8 MB, ECC Enabled";
    // Empty: the report has no cache lines.
    std::string icache = "OK, Enabled";
    std::string dcache = "OK, Enabled";
    std::string firmware = "3.4.120";
    std::vector<std::string> macs = {};  // "00:0C:D7:00:10:01", one per port
};

inline std::string board_report_text(const ReportFacts& facts) {
    std::string text = "************* Board Info *************\n";
    const auto line = [&](const char* label, const std::string& value) {
        text += std::string(" ") + label + ": " + value + "\n";
    };
    line("Board Ser#   ", facts.serial);
    line("Chip Rev     ", facts.chip_revision);
    line("Board Type   ", facts.board_type);
    line("Core clock   ", std::to_string(facts.core_mhz) + " MHz");
    line("Mem  clock   ", std::to_string(facts.memory_mhz) + " MHz");
    line("Crystal freq ", std::to_string(facts.crystal_mhz) + " MHz");
    line("DDR size     ", facts.ddr);
    line("QDR size     ", facts.qdr);
    if (!facts.icache.empty()) line("Dax ICACHE   ", facts.icache);
    if (!facts.dcache.empty()) line("Dax DCACHE   ", facts.dcache);
    line("Firmware ver.", facts.firmware);
    for (std::size_t port = 0; port < facts.macs.size(); ++port)
        line(("MAC Addr " + std::to_string(port) + "   ").c_str(), facts.macs[port] + " ");
    return text + "**************************************\n";
}

inline std::string temperature_line(int degrees) {
    return "Card Temperature = " + std::to_string(degrees) + " degrees C , Status = 'NORMAL'\n";
}

}  // namespace cv::testsupport
