// What one command line asks adapterctl to do.
#pragma once

#include <string>

namespace cv::ctl {

struct Invocation {
    std::string command;    // list, info, verify, backup, diff, update, restore, set-mac, update-bootrom, journal-apply, metrics
    bool json = false;      // one JSON document on standard output
    bool yes = false;       // no question before a board is changed
    std::string progress;   // --progress: bar, plain, json or none; empty: bar on a terminal, else plain
    std::string log_file;   // the run's log (flows' console lines); empty: a name in the temporary directory
    std::string iface;      // IFACE
    bool all = false;       // every board in turn
    bool fail_fast = false; // --all: stop at the first board that fails
    std::string file;       // backup / diff / restore file; verify: the file to compare with
    std::string dir;        // update: image directory
    bool if_newer = false;      // update: skip a board whose firmware is the image's or newer
    bool if_different = false;  // update: skip a board whose firmware is the image's
    bool skip_missing_image = false;  // update --all: a board without an image is skipped, not failed
    bool rehearse = false;     // --rehearse-only (or --rehearse): the rehearsal alone
    bool no_rehearse = false;  // no rehearsal before the real run
    bool force = false;     // set-mac: a MAC another port carries; journal-apply: a journal not tied to the flash as it is
    std::string mac;        // set-mac
    std::string descriptor; // update-bootrom
    std::string journal;    // journal-apply
    std::string output;     // metrics: the file to replace (empty: standard output)
};

}  // namespace cv::ctl
