// The IFACE rule: which port a command line names. IFACE is a device number
// (0-3), a device name (CV_NIC, CV_NIC1, ...; any case), the adapter name
// the driver reports for the port, `serial:<serial>` (a board, through its
// first port) or `mac:<MAC>` (the port whose MAC address the driver reports
// as MAC; colon, dash or bare twelve hex digits, any case). A name that fits
// more than one port is refused, never settled by taking the first.
#pragma once

#include <string>
#include <vector>

#include "port_inventory.h"

namespace cv::ctl {

// A port an ambiguous IFACE could mean.
struct TargetCandidate {
    int device = -1;
    std::string device_name;
    std::string adapter_name;
    int board = -1;      // its board's place in the inventory (list's order)
    std::string serial;  // its board's serial number ("unread" when its records could not be read)
};

struct IfaceTarget {
    int device = -1;            // the port named; -1 when refused
    std::string error;          // why IFACE was refused
    std::string in_use;         // a board that could not be read because another program holds it
    std::vector<TargetCandidate> candidates;  // the ports an ambiguous IFACE fits
    bool named() const { return device >= 0; }
};

IfaceTarget resolve_iface(const std::string& iface, const std::vector<BoardEntry>& boards);

// A MAC address in colon (00:0C:D7:00:10:99), dash (00-0C-D7-00-10-99) or
// bare (000CD7001099) form, hex digits of either case; false when `text`
// is none of these.
bool parse_mac_text(const std::string& text, MacAddress& mac);

}  // namespace cv::ctl
