/*
 * Sets up in-process export tests. Each test gets a fresh working directory named after it, a
 * console with no input, and a simulated rig made the active one. A Session over the interceptor
 * transport is lent to the exports. A test may call start() again to swap in another rig config.
 * TearDown withdraws the loan, the console input and the active rig in turn, then returns to the
 * old directory. The config helpers clear every board's flash_file and can add a cable board on a
 * chosen device, which leaves gaps in the device numbers.
 */
#include "export_fixture.h"

#include <fstream>
#include <memory>

#include "console_input.h"
#include "no_console.h"
#include "device_table.h"
#include "library_session.h"
#include "sim_image_builder.h"

namespace cv::exporttest {
namespace {


// Builds exports_work/<suite>.<test> under the current directory. Slashes in parameterized names
// become underscores, so "Table/Suite" gives "Table_Suite" and the name stays one path component.
// remove_all clears whatever an earlier run left there.
std::filesystem::path fresh_work_dir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const std::filesystem::path dir = std::filesystem::current_path() / "exports_work" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

cvsim::RigConfig in_memory_default_config() {
    cvsim::RigConfig config = cvsim::default_rig_config();
    for (cvsim::BoardConfig& board : config.boards) board.flash_file.clear();
    return config;
}

namespace {

cvsim::BoardConfig cable_board_on(int device) {
    // Starts from a copy of board 0 of the default config, so every field not set below is
    // inherited. resize(1) keeps only the first port, which is then moved to `device`.
    cvsim::BoardConfig cable = cvsim::default_rig_config().boards.at(0);
    cable.name = "cable";
    cable.board_type = 15;
    cable.image.board_type = 15;
    cable.image.serial = "CK5A0023";
    cable.flash_file.clear();
    cable.ports.resize(1);
    cable.ports[0].device = device;
    cable.ports[0].name = "Corvel 10G Cable Network Adapter";
    cable.ports[0].mac.bytes[4] = 0x50;
    return cable;
}

}  // namespace

cvsim::RigConfig in_memory_gap_config() {
    cvsim::RigConfig config = in_memory_default_config();
    // Keeping only board 0 means the cable board lands on device 2 and device 1 stays unused.
    config.boards.resize(1);
    config.boards.push_back(cable_board_on(2));
    return config;
}

cvsim::RigConfig in_memory_device3_config() {
    // An empty config, so the cable board is the only board in the rig.
    cvsim::RigConfig config;
    config.boards.push_back(cable_board_on(3));
    return config;
}

void ExportTest::SetUp() {
    old_dir_ = std::filesystem::current_path();
    work_dir_ = fresh_work_dir();
    // The directory changes before start(), so relative paths used from then on resolve inside the
    // test's own directory.
    std::filesystem::current_path(work_dir_);
    set_console_input_for_tests(&testsupport::kNoConsole);
    start(in_memory_default_config());
}

void ExportTest::TearDown() {
    // The loan is withdrawn before the active rig is dropped. session_ itself is not reset here.
    lend_library_session(nullptr);
    set_console_input_for_tests(nullptr);
    cvsim::set_active_rig_for_tests(nullptr);
    rig_ = nullptr;
    std::filesystem::current_path(old_dir_);
}

void ExportTest::start(const cvsim::RigConfig& config) {
    std::string error;
    auto rig = cvsim::make_rig(config, &error);
    // A failure returns from start() only, leaving rig_ and the session as they were. error
    // carries make_rig's message.
    ASSERT_NE(rig, nullptr) << error;
    // Non-owning pointer taken before the move; ownership passes to the active-rig slot.
    rig_ = rig.get();
    cvsim::set_active_rig_for_tests(std::move(rig));
    // emplace destroys any earlier Session, so after a second start() the device table is unprobed
    // again.
    session_.emplace(testsupport::interceptor_transport());
    lend_library_session(&*session_);
    // Counts start at zero, so a test sees only traffic after start().
    reset_counts();
}

TransportCounts ExportTest::counts() const { return testsupport::transport_counts(); }

void ExportTest::reset_counts() {
    testsupport::reset_transport_counts();
    rig_->reset_counters();
}

// Maps table.current back to a device number by a linear search of the slots. Returns -1 when
// nothing is current or when the handle is in no slot.
int ExportTest::current_device() const {
    const DeviceTable& table = session_->devices;
    if (table.current == kNoHandle) return -1;
    for (int device = 0; device < kDeviceCount; ++device) {
        if (table.slots[std::size_t(device)] == table.current) return device;
    }
    return -1;
}

std::vector<std::uint8_t> ExportTest::flash_of(int device) {
    // board_of dereferences without a check, so `device` must have a board. Exactly kFlashSize
    // bytes are copied.
    const std::uint8_t* data = board_of(device).flash_data();
    return std::vector<std::uint8_t>(data, data + cvsim::kFlashSize);
}

void ExportTest::write_image(const cvsim::ImageConfig& config, const std::filesystem::path& directory,
                             const std::string& name) {
    const std::vector<std::uint8_t> image = cvsim::build_image(config);
    std::filesystem::create_directories(directory);
    std::ofstream file(directory / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    ASSERT_TRUE(file.good()) << (directory / name).string();
}

}  // namespace cv::exporttest
