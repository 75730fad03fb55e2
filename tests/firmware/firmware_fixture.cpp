/*
 * Helps the firmware tests with file and environment helpers, parsers that turn captured console
 * text into stage numbers or strip percent progress, and the FirmwareTest fixture. SetUp resets
 * the interceptor, pins the backup-name clock, unsets the base-directory variable, installs the
 * default rig and moves into a fresh temporary directory; TearDown undoes each of these. use_rig
 * installs a rig, reprobes the fixture's Session and selects device 0, so a test with its own rig
 * calls it before using the board. The flash and image helpers reach device 0's board directly,
 * not through the transport.
 */
#include "firmware_fixture.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "adapter_selection.h"
#include "backup_name.h"
#include "digest_table.h"
#include "md5_digest.h"
#include "flash_lock.h"
#include "session.h"
#include "rom_image.h"

namespace cv::fwtest {
namespace {

namespace fs = std::filesystem;

// 15 Jan 2008 10:20:30, with weekday 2 (Tuesday) set by hand.
std::tm fixed_local_time() {
    std::tm when{};
    when.tm_year = 2008 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 15;
    when.tm_wday = 2;
    when.tm_hour = 10;
    when.tm_min = 20;
    when.tm_sec = 30;
    return when;
}

// Steady-clock ticks plus a process-wide atomic counter keep two calls in the same tick apart.
// remove_all clears any leftover directory of the same name.
std::string unique_directory() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path dir = fs::temp_directory_path() /
                         ("cv_fw_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

}  // namespace

// Reads to end of file; a missing file gives an empty vector, not an error.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // trunc lets shorter content fully replace a longer file. Open or write failures are not
    // reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void set_environment(const char* name, const char* value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, matching unsetenv below.
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// Splits on '\n', and a last line without one still counts. A line counts only if it is a single
// digit followed by "/9 - ": "4/9 - Backing up current flash" gives 4, while "Backup file : ..."
// gives nothing.
std::vector<int> stage_lines(const std::string& out) {
    std::vector<int> stages;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        // The size check guarantees that compare(1, 5, ...) has five characters to compare.
        if (line.size() >= 6 && std::isdigit(static_cast<unsigned char>(line[0])) && line.compare(1, 5, "/9 - ") == 0)
            stages.push_back(line[0] - '0');
        start = end + 1;
    }
    return stages;
}

namespace {

// Carriage return, space, three digits, percent sign and space: 7 characters.
constexpr std::size_t kPercentLineSize = 7;  // "\r NNN% "
constexpr char kDoneLine[] = " - DONE\n";

bool percent_line_at(const std::string& out, std::size_t at) {
    // The bounds check comes first so that the indexed reads below stay inside `out`.
    if (at + kPercentLineSize > out.size()) return false;
    return out[at] == '\r' && out[at + 1] == ' ' && std::isdigit(static_cast<unsigned char>(out[at + 2])) &&
           std::isdigit(static_cast<unsigned char>(out[at + 3])) &&
           std::isdigit(static_cast<unsigned char>(out[at + 4])) && out[at + 5] == '%' && out[at + 6] == ' ';
}

}  // namespace

// At each position, skips a run of zero or more percent lines. If " - DONE\n" follows, the run and
// the DONE line become "[progress]\n"; otherwise one character is copied and the scan moves on
// one. For example, "\r 100%  - DONE\n" becomes "[progress]\n". A run not ending in DONE is copied
// through unchanged.
std::string without_percent(const std::string& out) {
    std::string text;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = at;
        while (percent_line_at(out, end)) end += kPercentLineSize;
        if (out.compare(end, sizeof kDoneLine - 1, kDoneLine) == 0) {
            text += "[progress]\n";
            at = end + sizeof kDoneLine - 1;
        } else {
            text += out[at++];
        }
    }
    return text;
}

void FirmwareTest::SetUp() {
    // Every global this fixture touches is reset here, and TearDown resets the same ones.
    testsupport::reset_interceptor();
    set_local_time_source_for_tests(fixed_local_time);
    set_environment(kBaseDirVariable, nullptr);
    use_rig(cvsim::make_default_rig());

    old_directory_ = fs::current_path().string();
    directory_ = unique_directory();
    // The directory changes only after use_rig, so the probe runs in the previous working
    // directory.
    fs::current_path(directory_);
}

void FirmwareTest::TearDown() {
    // The process leaves the directory before removing it, because some platforms refuse to remove
    // a process's working directory. The error_code overload keeps a failed removal from throwing.
    fs::current_path(old_directory_);
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
    testsupport::reset_interceptor();
    set_local_time_source_for_tests(nullptr);
    set_environment(kBaseDirVariable, nullptr);
    cvsim::set_active_rig_for_tests(nullptr);
}

void FirmwareTest::use_rig(std::unique_ptr<cvsim::Rig> rig) {
    ASSERT_NE(rig, nullptr);
    rig_ = rig.get();
    cvsim::set_active_rig_for_tests(std::move(rig));
    // Clears any hook so that probing and selection reach the simulator unchanged.
    testsupport::set_interceptor(nullptr);
    // The probe forgets the old rig's devices; the rest of the Session
    // carries on, as it would in one program.
    testing::internal::CaptureStdout();
    const int probed = probe_devices(session_);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(probed, 0);
    ASSERT_EQ(select_adapter(session_, 0), 0);
    // Counters reset after probing and selecting, so a test counts only its own requests.
    rig_->reset_counters();
}

std::unique_ptr<cvsim::Rig> FirmwareTest::single_board_rig(std::uint32_t board_type, const std::string& serial,
                                                           int ports) {
    cvsim::RigConfig config;
    cvsim::BoardConfig board;
    board.name = "board";
    board.board_type = board_type;
    board.image.board_type = board_type;
    board.image.serial = serial;
    // Port p gets device p and port number p. Its MAC differs from the other ports' only in the
    // last byte, 0x31 + p.
    for (int p = 0; p < ports; ++p) {
        cvsim::PortConfig port;
        port.device = p;
        port.port_number = std::uint8_t(p);
        port.mac.bytes[0] = 0x00;
        port.mac.bytes[1] = 0x0C;
        port.mac.bytes[2] = 0xD7;
        port.mac.bytes[5] = std::uint8_t(0x31 + p);
        port.name = "Corvel adapter";
        board.ports.push_back(port);
    }
    config.boards.push_back(board);
    std::string error;
    // make_rig's error text is dropped. A null rig trips the assertion at the top of use_rig.
    return cvsim::make_rig(config, &error);
}

void FirmwareTest::set_hook(RequestHook hook) { testsupport::set_interceptor(std::move(hook)); }

std::string FirmwareTest::in_work_dir(const std::string& name) const {
    return (fs::path(directory_) / name).string();
}

std::vector<std::uint8_t> FirmwareTest::flash() const { return flash_bytes(0, kImageSize); }

std::vector<std::uint8_t> FirmwareTest::flash_bytes(std::uint32_t address, std::uint32_t size) const {
    // No bounds check: address + size must lie within the board's flash.
    const std::uint8_t* data = rig_->board_of_device(0)->flash_data() + address;
    return std::vector<std::uint8_t>(data, data + size);
}

// Hashes the user sector of a copy of the current flash and pokes the digest, in slot format,
// straight into the flash. md5_image_sector's return value is ignored.
void FirmwareTest::seal_user_sector() {
    std::vector<std::uint8_t> image = flash();
    Md5Digest digest{};
    static_cast<void>(md5_image_sector(image.data(), kUserSectorAddress, digest));
    std::uint8_t slot[kDigestSlotSize];
    store_digest_slot(slot, digest);
    board().poke_flash(digest_slot_address(kUserSector), slot, kDigestSlotSize);
}

cvsim::ImageConfig FirmwareTest::new_image_config() const {
    // The board type comes from device 0's own flash so that the image suits that board. Firmware
    // 4.1.300 packs to 4 | 1<<8 | 300<<16 = 0x012C0104, which the update tests expect to read
    // back.
    const std::uint32_t board_type = rig_->board_of_device(0)->peek_flash_word(kBoardTypeAddress);
    cvsim::ImageConfig config;
    config.board_type = board_type;
    config.firmware = cvsim::Version{4, 1, 300};
    config.boot_rom = cvsim::Version{1, 3, 0};
    config.serial = "IMAGE0001";
    cvsim::MacAddress mac;
    const std::uint8_t bytes[6] = {0x02, 0x11, 0x22, 0xA0, 0xFF, 0x01};
    std::memcpy(mac.bytes, bytes, sizeof bytes);
    config.macs.push_back(mac);
    config.firmware_seed = 0x5EED;
    return config;
}

std::vector<std::uint8_t> FirmwareTest::write_image(const std::string& directory, const std::string& name,
                                                    const cvsim::ImageConfig& config) {
    std::vector<std::uint8_t> image = cvsim::build_image(config);
    fs::create_directories(directory);
    write_file((fs::path(directory) / name).string(), image);
    return image;
}

void FirmwareTest::expect_board_safe() {
    cvsim::Board& b = board();
    // EXPECT rather than ASSERT, so every condition still unmet is reported in one run.
    EXPECT_FALSE(b.flash_lock.held_by_host) << "flash lock left held";
    EXPECT_NE(b.flash().status() & 0x08, 0) << "flash left unprotected";
    EXPECT_TRUE(b.all_cores_online()) << "cores left halted";
}

}  // namespace cv::fwtest
