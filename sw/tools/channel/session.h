// A Session: what one caller's work on adapters needs, held by that caller
// and handed to every operation as its first argument. The transport it
// sends through, the channel's last system error, the device table with the
// current device, the flash progress record, the sector 62 flow in
// progress, the streams the flows print on and the folder their files are
// named in. Two Sessions over two transports work side by side in one
// process (a flow and a rehearsal on a clone of another board).
//
// Which boards are claimed is not a Session's: the in-process claim
// registry (board_claim.cpp) is shared by every Session of the process, so
// that two callers never hold one board.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "console_output.h"
#include "device_table_record.h"
#include "progress_record.h"
#include "request_block.h"
#include "transport_ops.h"
#include "user_sector_flow_record.h"

namespace cv {

// The blocks a Session's long requests are built in: only the header is
// rewritten per request and the data areas stay zero, which keeps a
// million flash-word reads cheap.
struct LongRequestBlocks {
    alignas(8) std::uint8_t request[kLongBlockSize] = {};
    alignas(8) std::uint8_t reply[kLongBlockSize] = {};
};

struct Session {
    // A Session that reaches no adapter (no_adapter_transport), prints on
    // standard output and error and names files in the working directory.
    Session();
    explicit Session(Transport transport, std::FILE* out = stdout, std::FILE* err = stderr,
                     std::filesystem::path folder = {});
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Transport transport;
    // The code of the most recent failed transport call, for transports
    // without a last-error operation of their own.
    std::uint32_t last_system_error = 0;
    DeviceTable devices;
    ProgressRecord progress;
    UserSectorFlowRecord user_sector_flow;
    std::FILE* out;
    std::FILE* err;
    // Where relative file names are resolved; empty: the process's working
    // directory.
    std::filesystem::path folder;
    LongRequestBlocks blocks;

    // `name` as the flows open it: in `folder` when relative and a folder
    // is set, else as given.
    std::filesystem::path path_of(const std::filesystem::path& name) const;
};

// A failure text on the Session's error stream, its output stream flushed
// first (console_output.h).
void print_error(const Session& session, const char* format, ...) CV_PRINTF_FORMAT_AT(2, 3);

}  // namespace cv
