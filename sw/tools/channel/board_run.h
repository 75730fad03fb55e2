// A board as the driver numbers its ports: a run of consecutive device
// numbers that starts at a device reporting port 0, one device per port
// (port k of the board is the run's device k). It is read from the driver
// alone, never from the flash, so it names the same board while the flash
// is erased or half written, and two boards with one serial number are
// still two boards.
#pragma once

namespace cv {

struct Session;

struct BoardRun {
    int first_device = -1;  // the board's key: its port-0 device (-1: none)
    int device_count = 0;   // devices of the run, 1-4
    friend bool operator==(const BoardRun&, const BoardRun&) = default;
};

// The run that holds open device `device_number`: it starts `port` device
// numbers back from it when that device reports port 0 (else at the device
// itself, a board of its own), and goes on over the following devices while
// each open one reports the next port; devices that did not open may lie
// inside the run. {-1, 0} when `device_number` is not open.
BoardRun board_run_of(Session& session, int device_number);

// True when `device_number` is one of the run's devices.
bool in_board_run(const BoardRun& run, int device_number);

}  // namespace cv
