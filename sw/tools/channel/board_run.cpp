#include "board_run.h"

#include "device_table.h"
#include "request_channel.h"
#include "session.h"

namespace cv {
namespace {

// The device's port number, or -1 when it is not open or does not say.
int port_of(Session& session, int device_number) {
    if (device_number < 0 || device_number >= kDeviceCount || !device_is_open(session, device_number)) return -1;
    return query_port_number(session, device_number);
}

}  // namespace

BoardRun board_run_of(Session& session, int device_number) {
    if (!device_is_open(session, device_number)) return {};
    const int port = port_of(session, device_number);
    BoardRun run{device_number, 1};
    if (port > 0 && port <= device_number && port_of(session, device_number - port) == 0)
        run.first_device = device_number - port;
    // Forward over the ports that follow; a device that did not open may be
    // a port of this board too, but the run ends at its last open device.
    int next = device_number + 1;
    for (; next < kDeviceCount; ++next)
        if (device_is_open(session, next) && port_of(session, next) != next - run.first_device) break;
    while (next - 1 > device_number && !device_is_open(session, next - 1)) --next;
    run.device_count = next - run.first_device;
    return run;
}

bool in_board_run(const BoardRun& run, int device_number) {
    return run.first_device >= 0 && device_number >= run.first_device &&
           device_number < run.first_device + run.device_count;
}

}  // namespace cv
