/*
 * Gives the fuzz targets their shared ground: a scratch directory made once per process, simulated
 * rigs, checks that end the run, and a reader over the input bytes. Fixture files are written
 * under the scratch directory during initialization, and their top-level names are remembered.
 * Each OneInput then removes every other entry, enters the directory and lends its session to the
 * library. fresh_rig builds a new rig from images made once per layout and resets the console,
 * clock, BASEDIR and transport counts. Destroying the OneInput clears the session and active rig
 * and returns to the previous working directory.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "backup_name.h"
#include "console_input.h"
#include "library_session.h"
#include "no_console.h"
#include "request_channel.h"
#include "rom_image.h"
#include "sim_flash_storage.h"
#include "sim_image_builder.h"

// The sanitizers' own report line: it still reaches the log when libFuzzer
// runs with standard error closed (-close_fd_mask). Absent without them.
extern "C" __attribute__((weak)) void __sanitizer_report_error_summary(const char* summary);

namespace cv::fuzz {
namespace {

namespace fs = std::filesystem;

// Status-register bits of block protection, and the value that protects
// sectors 62 and 63 only (as every board starts and every flow ends).
constexpr std::uint8_t kProtectBits = 0x1C;
constexpr std::uint8_t kTopSectorsProtected = 0x08;

// ---- scratch directory ------------------------------------------------------

std::set<std::string>& fixture_names() {
    // A function-local static, so fixtures added from LLVMFuzzerInitialize find the set
    // constructed whatever the order of static initialization.
    static std::set<std::string> names;
    return names;
}

// Registered with atexit. Errors are ignored because nothing can act on them at exit.
void remove_scratch() {
    std::error_code ignored;
    fs::remove_all(scratch_directory(), ignored);
}

// First component of a relative path: "short/fiber_romimage" gives "short", so OneInput keeps that
// whole subtree.
std::string top_level_name(const std::string& path) {
    const fs::path relative(path);
    return relative.begin()->string();
}

// Parent directories are created so nested fixture paths work, and an existing file is truncated.
void write_bytes(const fs::path& path, const char* data, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
    require(out.good(), "cannot write fixture " + path.string());
}

// ---- console, clock, transport ---------------------------------------------

std::tm fixed_local_time() {
    // Installed by fresh_rig as the local time source, so any text built from the clock, such as a
    // backup name, comes out the same on every input.
    std::tm when{};
    when.tm_year = 2008 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 5;
    when.tm_wday = 6;
    when.tm_hour = 10;
    when.tm_min = 20;
    when.tm_sec = 30;
    return when;
}


// ---- rigs --------------------------------------------------------------------

cvsim::PortConfig make_port(int device, std::uint8_t port_number, std::uint8_t last_mac_byte) {
    // Ports differ only in device index, port number and the last MAC byte.
    cvsim::PortConfig port;
    port.device = device;
    port.port_number = port_number;
    const std::uint8_t mac[6] = {0x00, 0x0C, 0xD7, 0x00, 0x20, last_mac_byte};
    std::memcpy(port.mac.bytes, mac, sizeof mac);
    port.name = "Corvel adapter";
    return port;
}

// kDefault clears each board's flash_file so the board takes the built image, kFiberOnly keeps
// only the first default board, and kNoDevices has no boards. kOddPorts puts two ports on devices
// 1 and 3, leaving devices 0 and 2 empty.
cvsim::RigConfig layout_config(RigLayout layout) {
    switch (layout) {
    case RigLayout::kDefault: {
        cvsim::RigConfig config = cvsim::default_rig_config();
        for (cvsim::BoardConfig& board : config.boards) board.flash_file.clear();
        return config;
    }
    case RigLayout::kFiberOnly: {
        cvsim::RigConfig config = layout_config(RigLayout::kDefault);
        config.boards.resize(1);
        return config;
    }
    case RigLayout::kNoDevices:
        return {};
    case RigLayout::kOddPorts: {
        cvsim::BoardConfig board;
        board.name = "four";
        board.board_type = 10;
        board.image.board_type = 10;
        board.image.serial = "MG4C0003";
        board.ports.push_back(make_port(1, 200, 0x41));
        board.ports.push_back(make_port(3, 0xFF, 0x43));
        cvsim::RigConfig config;
        config.boards.push_back(board);
        return config;
    }
    }
    // Reached only for a value outside the enumeration; fail aborts.
    fail("unknown rig layout");
}

// images[b] is the built flash of config.boards[b].
struct BuiltLayout {
    cvsim::RigConfig config;
    std::vector<std::vector<std::uint8_t>> images;
};

// built_layout indexes the built vector by the enumerator's value, so this order must match the
// numeric order of RigLayout.
constexpr RigLayout kLayouts[] = {RigLayout::kDefault, RigLayout::kFiberOnly, RigLayout::kNoDevices,
                                  RigLayout::kOddPorts};

// Every layout is built on first use of any, so that no input of a run
// pays for (and is credited with the coverage of) building one.
const BuiltLayout& built_layout(RigLayout layout) {
    // The lambda runs once, on the first call for any layout.
    static const std::vector<BuiltLayout> built = [] {
        std::vector<BuiltLayout> all;
        for (RigLayout each : kLayouts) {
            BuiltLayout made;
            made.config = layout_config(each);
            for (const cvsim::BoardConfig& board : made.config.boards)
                made.images.push_back(cvsim::build_image(cvsim::image_config_for(board)));
            all.push_back(std::move(made));
        }
        return all;
    }();
    return built.at(std::size_t(layout));
}

}  // namespace

// Set by the replay program; check_restore runs its slow whole-flash case only when this is true.
bool g_replaying = false;

// The line is flushed to stderr and, where sanitizers are linked, also passed to their summary
// hook. abort then makes libFuzzer record the input as a crash.
void fail(const std::string& what) {
    const std::string line = "fuzz finding: " + what;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (__sanitizer_report_error_summary != nullptr) __sanitizer_report_error_summary(line.c_str());
    std::abort();
}

// ---- scratch directory ------------------------------------------------------

const std::string& scratch_directory() {
    // Never destroyed: the exit handler that removes it runs after static destructors.
    static const std::string* const directory = [] {
        // mkdtemp fills in the XXXXXX in place, which is why it gets the string's own buffer.
        std::string pattern = (fs::temp_directory_path() / "cv_fuzz_XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "cannot create a scratch directory");
        auto* made = new std::string(pattern);
        // Registered only once the directory exists, so the handler never removes a path that was
        // not made.
        std::atexit(remove_scratch);
        // A path such as /dev/stdin must not wait for a console.
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0 && dup2(null, STDIN_FILENO) >= 0) close(null);
        return made;
    }();
    return *directory;
}

// Both overloads register the first path component, so later inputs keep the fixture.
void add_fixture_file(const std::string& path, std::string_view bytes) {
    write_bytes(fs::path(scratch_directory()) / path, bytes.data(), bytes.size());
    fixture_names().insert(top_level_name(path));
}

void add_fixture_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    write_bytes(fs::path(scratch_directory()) / path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    fixture_names().insert(top_level_name(path));
}

// Relative to the working directory, which is the scratch directory inside a OneInput. The name is
// not registered, so the next OneInput deletes it.
void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    require(out.good(), "cannot write " + path);
}

void add_fixture_directory(const std::string& path) {
    fs::create_directories(fs::path(scratch_directory()) / path);
    fixture_names().insert(top_level_name(path));
}

// Entries are collected first and removed afterwards, so the directory is not changed while it is
// being iterated.
OneInput::OneInput() {
    char buffer[4096];
    require(getcwd(buffer, sizeof buffer) != nullptr, "cannot read the working directory");
    previous_ = buffer;
    const fs::path scratch(scratch_directory());
    std::vector<fs::path> leftovers;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch))
        if (fixture_names().count(entry.path().filename().string()) == 0) leftovers.push_back(entry.path());
    for (const fs::path& path : leftovers) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    require(chdir(scratch.c_str()) == 0, "cannot enter the scratch directory");
    // Lent only after the directory change succeeds. The destructor takes it back first.
    lend_library_session(&session_);
}

OneInput::~OneInput() {
    // Undone in reverse order of setup: session, then rig, then working directory.
    lend_library_session(nullptr);
    cvsim::set_active_rig_for_tests(nullptr);
    if (chdir(previous_.c_str()) != 0) fail("cannot leave the scratch directory");
}

// ---- rigs ------------------------------------------------------------------

void prepare_rigs() { built_layout(RigLayout::kDefault); }

cvsim::Rig& fresh_rig(RigLayout layout) {
    const BuiltLayout& built = built_layout(layout);
    auto rig = std::make_unique<cvsim::Rig>();
    // Each board's flash starts from the image built once for its layout.
    for (std::size_t b = 0; b < built.config.boards.size(); ++b) {
        std::string error;
        if (rig->add_board(built.config.boards[b], cvsim::FlashStorage::in_memory(built.images[b].data()), &error) < 0)
            fail("rig: " + error);
    }
    // The reference is taken before ownership moves to set_active_rig_for_tests.
    cvsim::Rig& active = *rig;
    cvsim::set_active_rig_for_tests(std::move(rig));

    // Reset on every input: the BASEDIR case of fuzz_paths sets the variable, and an earlier input
    // must not leave it set for the next one.
    set_console_input_for_tests(&testsupport::kNoConsole);
    set_local_time_source_for_tests(fixed_local_time);
    unsetenv(kBaseDirVariable);
    testsupport::reset_transport_counts();
    return active;
}


// The flash a board of that layout holds before any call, used as the reference for comparisons.
const std::vector<std::uint8_t>& original_flash(RigLayout layout, int board) {
    return built_layout(layout).images.at(std::size_t(board));
}

void expect_flash_unchanged(RigLayout layout, int board, const std::string& after, std::uint32_t begin,
                            std::uint32_t end) {
    const std::uint8_t* now = cvsim::active_rig().board(board).flash_data();
    const std::uint8_t* before = original_flash(layout, board).data();
    // An empty or reversed range compares the whole flash. With begin=end=0 both become
    // kFlashSize, so the first memcmp spans everything and the second spans zero bytes.
    if (end <= begin) begin = end = cvsim::kFlashSize;
    require(std::memcmp(now, before, begin) == 0 && std::memcmp(now + end, before + end, cvsim::kFlashSize - end) == 0,
            after + " changed the flash where it must not");
}

void expect_boards_safe(const std::string& after) {
    cvsim::Rig& rig = cvsim::active_rig();
    for (int b = 0; b < rig.board_count(); ++b) {
        cvsim::Board& board = rig.board(b);
        require(!board.flash_lock.held_by_host, after + " left the flash lock held");
        require(board.all_cores_online(), after + " left a processor core halted");
        // Only the block-protection bits are compared; other status bits may differ.
        require((board.flash().status() & kProtectBits) == kTopSectorsProtected,
                after + " left the flash block protection changed");
    }
}

std::string text_of(const std::uint8_t* data, std::size_t size) {
    // The text stops at the first NUL, or takes every byte if there is none: "ab\0cd" gives "ab".
    const void* nul = std::memchr(data, 0, size);
    const std::size_t length = nul != nullptr ? std::size_t(static_cast<const std::uint8_t*>(nul) - data) : size;
    return std::string(reinterpret_cast<const char*>(data), length);
}

// Reading past the end yields 0, so a short input reads as zeros instead of failing.
std::uint8_t InputReader::byte() { return at_ < size_ ? data_[at_++] : 0; }

std::uint32_t InputReader::u32() {
    std::uint32_t value = 0;
    // Little-endian: the first byte read is the lowest.
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(byte()) << (8 * i);
    return value;
}

std::string InputReader::bytes(std::size_t count) {
    // Clamped to the bytes left, so a length byte larger than the remaining input takes only what
    // remains.
    if (count > left()) count = left();
    std::string out(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return out;
}

}  // namespace cv::fuzz
