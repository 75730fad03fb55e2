// Feeds boot-ROM descriptor files: the input is written as the descriptor
// in the scratch directory, which also holds a few boot files it may name
// (boot.bin, init.bin of 5 bytes, empty.bin, max.bin of 0xFFFF bytes,
// big.bin of 0x10000 bytes, a folder subdir). The reader collects the block
// of two board types; when it accepts the descriptor, the whole boot-ROM
// update runs on the simulated 10G Fiber board (device 0). A refused
// descriptor, and a failed file write answered by "initbackup", must leave
// the flash as it was; a successful update must leave sector 63 equal to
// sector 0, the block's version in the user area, the board's own data in
// place and a flash that verifies against its digest table; every run must
// leave the board safe.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adapterlib.h"
#include "boot_descriptor.h"
#include "flash_layout.h"
#include "fuzz_support.h"
#include "result_codes.h"
#include "session.h"
#include "sim_digest.h"

namespace {

using cv::fuzz::require;
using cv::fuzz::RigLayout;

constexpr const char* kDescriptor = "descriptor";
constexpr RigLayout kLayout = RigLayout::kFiberOnly;
constexpr int kFiberBoard = 0;
constexpr std::uint32_t kFiberBoardType = 11;
constexpr std::uint32_t kTwinBoardType = 12;
constexpr std::uint32_t kBootRomVersionAddress = cv::kUserAreaAddress + 0x83C;

std::vector<std::uint8_t> sample(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed;
    for (std::uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = std::uint8_t(state >> 24);
    }
    return bytes;
}

bool terminated(const char* field) { return std::memchr(field, 0, cv::kTokenFieldSize) != nullptr; }

bool known_name(const char* name) {
    return std::strcmp(name, cv::kTokenBoardType) == 0 || std::strcmp(name, cv::kTokenVersion) == 0 ||
           std::strcmp(name, cv::kTokenAddress) == 0 || std::strcmp(name, cv::kTokenFile) == 0;
}

// True when the reader accepts the descriptor for `board_type`.
bool check_reader(cv::Session& session, std::uint32_t board_type) {
    cv::DescriptorBlock block;
    const std::int32_t read = cv::read_descriptor(session, kDescriptor, board_type, block);
    require(read == 0 || read == cv::result::kUnusable, "read_descriptor gave " + std::to_string(read));
    require(block.count <= cv::kMaxTokenRecords, "more token records than the block holds");
    for (std::size_t i = 0; i < block.count; ++i) {
        const cv::TokenRecord& record = block.records[i];
        require(terminated(record.name) && terminated(record.value), "token field without terminator");
        require(known_name(record.name), std::string("collected an unknown name: ") + record.name);
    }
    if (read == 0 && block.count > 0)
        require(std::strcmp(block.records[0].name, cv::kTokenBoardType) == 0 &&
                    std::uint32_t(block.records[0].number) == board_type,
                "the block does not start with its brdtype line");
    return read == 0;
}

// Sector 62 holds the board's own data: serial number, MAC slots, VPD and
// reserved area must come through a boot-ROM update unchanged.
void check_board_data_kept(const std::uint8_t* flash, const std::uint8_t* before) {
    constexpr std::uint32_t kMacSlots = cv::kUserAreaAddress + 0x418;
    constexpr std::uint32_t kKeptUserBytes = 0x81C + 32 - 0x418;  // MAC slots to the end of the serial
    require(std::memcmp(flash + kMacSlots, before + kMacSlots, kKeptUserBytes) == 0, "MAC slots or serial changed");
    require(std::memcmp(flash + cv::kVpdAddress, before + cv::kVpdAddress, cv::kVpdSize) == 0, "VPD area changed");
    require(std::memcmp(flash + cv::kReservedAddress, before + cv::kReservedAddress, cv::kReservedSize) == 0,
            "reserved area changed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::fuzz::prepare_rigs();
    cv::fuzz::add_fixture_file("boot.bin", sample(1024, 1));
    cv::fuzz::add_fixture_file("init.bin", sample(5, 2));
    cv::fuzz::add_fixture_file("empty.bin", std::string_view());
    cv::fuzz::add_fixture_file("max.bin", sample(0xFFFF, 3));
    cv::fuzz::add_fixture_file("big.bin", sample(0x10000, 4));
    cv::fuzz::add_fixture_directory("subdir");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cv::fuzz::OneInput frame;
    cv::fuzz::write_file(kDescriptor, data, size);
    const bool readable = check_reader(frame.session(), kFiberBoardType);
    check_reader(frame.session(), kTwinBoardType);
    // What the reader refuses the update refuses before touching the flash.
    if (!readable) return 0;

    cvsim::Rig& rig = cv::fuzz::fresh_rig(kLayout);
    const std::int32_t result = UpdateBios(0, kDescriptor);
    cv::fuzz::expect_boards_safe("UpdateBios");
    const std::uint8_t* flash = rig.board(kFiberBoard).flash_data();
    const std::uint8_t* before = cv::fuzz::original_flash(kLayout, kFiberBoard).data();
    switch (result) {
    case 0: {
        require(std::memcmp(flash, flash + cv::kBootCopyAddress, cv::kSectorSize) == 0,
                "sector 63 differs from sector 0");
        check_board_data_kept(flash, before);
        require(cvsim::verify_digest_table(flash) == 0, "the flash does not verify after a boot-ROM update");
        cv::DescriptorBlock block;
        cv::BootRomVersion version;
        static_cast<void>(cv::read_descriptor(frame.session(), kDescriptor, kFiberBoardType, block));
        static_cast<void>(cv::parse_bootrom_version(frame.session(), block.records[1].value, version));
        require(cv::fuzz::flash_word(flash, kBootRomVersionAddress) == version.word(),
                "the user area does not hold the block's boot-ROM version");
        break;
    }
    case 1:  // a file did not check out: sector 0 is back from "initbackup", nothing else was touched
        cv::fuzz::expect_flash_unchanged(kLayout, kFiberBoard, "a boot-ROM update restored from initbackup");
        break;
    case 16:  // a named file is unusable (a digest refresh does not fail without faults)
    case 29:  // the version text is refused
    case 31:  // the descriptor is refused
        cv::fuzz::expect_flash_unchanged(kLayout, kFiberBoard, "a refused descriptor");
        break;
    default:  // the other codes need a flash fault, and the simulator has none armed
        cv::fuzz::fail("UpdateBios gave " + std::to_string(result));
    }
    return 0;
}
