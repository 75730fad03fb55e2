// What the fuzz targets share: a private scratch directory that every input
// runs in (nothing is written anywhere else), a fresh simulated rig and a
// fresh Session per input, and the checks that a flash flow left every
// board safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interceptor_transport.h"
#include "rig.h"
#include "session.h"

namespace cv::fuzz {

// A finding: prints `what` on standard error and aborts, so that libFuzzer
// (or the replay program) reports the input.
[[noreturn]] void fail(const std::string& what);
inline void require(bool ok, const std::string& what) {
    if (!ok) fail(what);
}

// True in the replay programs, false under libFuzzer. A target may run a
// slow but fixed step (such as writing a whole flash) only in the replay:
// the fuzzing loop spends its time on the parsing that precedes it.
extern bool g_replaying;

// Files and folders that a target lays out once in its scratch directory
// (paths relative to it). Every input starts with exactly these: anything
// else at the top of the scratch directory is removed before the input runs.
void add_fixture_file(const std::string& path, std::string_view bytes);
void add_fixture_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
void add_fixture_directory(const std::string& path);

// Writes `size` bytes to `path` (relative to the working directory).
void write_file(const std::string& path, const std::uint8_t* data, std::size_t size);

// The scratch directory: created on first use under the system's temporary
// directory (TMPDIR), removed when the process exits normally.
const std::string& scratch_directory();

// The frame of one input: makes the scratch directory the working
// directory, after clearing what the previous input left there, and holds
// the input's Session (over the interceptor transport, for its counts),
// lent to the exports while the frame lives; at the end releases the rig
// (so that an input frees what it allocated and libFuzzer has no reason to
// run it again for a leak check), gives the exports back their own Session
// and restores the previous working directory (libFuzzer keeps relative
// corpus paths).
class OneInput {
public:
    OneInput();
    ~OneInput();
    OneInput(const OneInput&) = delete;
    OneInput& operator=(const OneInput&) = delete;

    Session& session() { return session_; }

private:
    std::string previous_;
    Session session_{testsupport::interceptor_transport()};
};

// Rigs the targets run on. Images are built once per process and copied.
enum class RigLayout {
    kDefault,    // the built-in rig: 10G Fiber on device 0, Twin 1G on devices 1 and 2
    kFiberOnly,  // the built-in rig's 10G Fiber board alone (half the flash to copy per input)
    kNoDevices,  // no device opens
    kOddPorts,   // one Four 1G board on devices 1 and 3 with port numbers 200 and 0xFF
};

// Builds the images of every layout now (from LLVMFuzzerInitialize), so
// that the first input of a run is no different from the others.
void prepare_rigs();

// Replaces the active rig with a fresh one (once per OneInput, whose
// Session starts with no device probed); BASEDIR unset; a console without
// input; a fixed local time for backup names; the transport counts at zero.
cvsim::Rig& fresh_rig(RigLayout layout = RigLayout::kDefault);

// The flash that board `board` of `layout` starts with (4 MiB).
const std::vector<std::uint8_t>& original_flash(RigLayout layout, int board);

// Fails unless the flash of board `board` of the active rig equals its
// original content outside [begin, end).
void expect_flash_unchanged(RigLayout layout, int board, const std::string& after, std::uint32_t begin = 0,
                            std::uint32_t end = 0);

// Device opens and request blocks that reached the transport since
// fresh_rig.
using testsupport::TransportCounts;
using testsupport::transport_counts;

// Fails when a board of the active rig is left with its flash lock held by
// us, a processor core halted, or block protection other than sectors 62-63
// only. `after` names the call that left it so.
void expect_boards_safe(const std::string& after);

// The little-endian word at `address` of a flash held in memory.
inline std::uint32_t flash_word(const std::uint8_t* flash, std::uint32_t address) {
    return std::uint32_t(flash[address]) | std::uint32_t(flash[address + 1]) << 8 |
           std::uint32_t(flash[address + 2]) << 16 | std::uint32_t(flash[address + 3]) << 24;
}

// The bytes up to the first NUL (all of them when there is none).
std::string text_of(const std::uint8_t* data, std::size_t size);

// Reads one little-endian value of `Size` bytes from the front of the
// input, or zero bytes where the input has run out.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte();
    std::uint32_t u32();
    std::size_t left() const { return size_ - at_; }
    // `count` bytes (fewer where the input ends).
    std::string bytes(std::size_t count);
    std::string rest() { return bytes(left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace cv::fuzz
