// What one command line asks adapterctl to do.
#pragma once

#include <string>

namespace cv::ctl {

struct Invocation {
    std::string command;    // list, info, verify, backup, diff, update, restore, set-mac, update-bootrom, journal-apply, metrics
    bool json = false;      // one JSON document on standard output
    bool yes = false;       // no question before a board is changed
    std::string log_file;   // the run's log (flows' console lines); empty: a name in the temporary directory
    std::string iface;      // IFACE
    bool all = false;       // every board in turn
    std::string file;       // backup / diff / restore file
    std::string dir;        // update: image directory
    bool rehearse = false;     // --rehearse-only (or --rehearse): the rehearsal alone
    bool no_rehearse = false;  // no rehearsal before the real run
    std::string mac;        // set-mac
    std::string descriptor; // update-bootrom
    std::string journal;    // journal-apply
    std::string output;     // metrics: the file to replace (empty: standard output)
};

}  // namespace cv::ctl
