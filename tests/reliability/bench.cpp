#include "bench.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "adapter_selection.h"
#include "adapterlib.h"
#include "console_capture.h"
#include "console_input.h"
#include "no_console.h"
#include "device_table.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "flash_progress.h"
#include "flash_verify.h"
#include "request_block.h"
#include "rom_controller.h"
#include "rom_image.h"
#include "sector0_backup.h"
#include "sim_image_builder.h"
#include "transport.h"
#include "transport_sim.h"
#include "user_sector_recovery.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMacSlotsOffset = 0x418;
constexpr std::uint32_t kMacSlotsSize = 0x400;
constexpr std::uint32_t kSerialOffset = 0x81C;
constexpr std::uint32_t kSerialSize = 32;
constexpr std::uint32_t kReservedPatternBase = 0x61;
constexpr std::uint32_t kReservedPatternPeriod = 17;
// The boot-ROM update writes sector 0 back from its first bytes, the board
// record at 0x4000 included.
constexpr std::uint32_t kBootFileSize = 0x4200;
constexpr char kDescriptorName[] = "boot.txt";
constexpr char kBootFileName[] = "boot.bin";
constexpr char kImageName[] = "fiber_romimage";
constexpr char kBackupInput[] = "board_backup.bin";
constexpr char kBackupPrefix[] = "flashbackup_";
constexpr std::size_t kFullFlashFile = kFlashSize;

// ---- the transport: counts, records, strikes ----
struct Striker {
    std::uint64_t sent = 0;
    std::uint64_t strike_at = 0;
    cvsim::FaultPlan plan;
    bool recording = false;
    std::vector<std::uint8_t> commands;
    std::uint32_t rom_address = 0;                 // last value written to the ROM address register
    std::vector<std::uint64_t> user_sector_erases;  // requests that erased sector 62
};
Striker g_striker;

void record(const std::uint8_t* request, std::uint64_t n) {
    const std::uint32_t command = get_u32(request, kOffCommand);
    g_striker.commands.push_back(std::uint8_t(command));
    if (command != kCmdWriteRegister) return;
    const std::uint32_t address = get_u32(request, kOffAddress);
    const std::uint32_t value = get_u32(request, kOffValue);
    if (address == kRomAddressRegister) g_striker.rom_address = value;
    if (address == kRomInstructionRegister && value == kFlashSectorErase &&
        g_striker.rom_address / kSectorSize == std::uint32_t(kUserSector))
        g_striker.user_sector_erases.push_back(n);
}

std::uint32_t striking_send(DeviceHandle handle, const void* request, void* reply, std::uint32_t length) {
    const std::uint64_t n = ++g_striker.sent;
    if (g_striker.recording) record(static_cast<const std::uint8_t*>(request), n);
    if (n == g_striker.strike_at) cvsim::active_rig().arm(g_striker.plan);
    return sim_transport().send(handle, request, reply, length);
}

TransportOps striking_transport() {
    TransportOps ops = sim_transport();
    ops.name = "simulator with faults at chosen requests";
    ops.send = striking_send;
    return ops;
}

const TransportOps kStrikingTransport = striking_transport();

void write_bytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> slice(const std::uint8_t* bytes, std::uint32_t base, std::uint32_t address,
                                std::uint32_t size) {
    const std::uint8_t* from = bytes + (address - base);
    return std::vector<std::uint8_t>(from, from + size);
}

std::string mac_text(const cvsim::MacAddress& mac) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : mac.bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

template <class Call>
std::int32_t quietly(Call&& call) {
    testsupport::Output ignored;
    return testsupport::captured(ignored, std::forward<Call>(call));
}

}  // namespace

cvsim::BoardConfig bench_board() {
    constexpr std::uint32_t kSlowCounterReadTicks = 20000;  // 40 us at 500 MHz
    cvsim::BoardConfig board = cvsim::default_rig_config().boards.front();
    board.counter_read_ticks = kSlowCounterReadTicks;
    return board;
}

BoardIdentity identity_in(const std::uint8_t* bytes, std::uint32_t base) {
    return {slice(bytes, base, kUserAreaAddress + kSerialOffset, kSerialSize),
            slice(bytes, base, kUserAreaAddress + kMacSlotsOffset, kMacSlotsSize),
            slice(bytes, base, kReservedAddress, kReservedSize)};
}

Bench::Bench(fs::path root) : root_(std::move(root)), work_(root_ / "work") {
    old_dir_ = fs::current_path();
    fs::remove_all(root_);
    fs::create_directories(work_);
    set_transport_for_tests(&kStrikingTransport);
    set_console_input_for_tests(&testsupport::kNoConsole);
    prepare_original();
    prepare_inputs();
}

Bench::~Bench() {
    fs::current_path(old_dir_);
    set_transport_for_tests(nullptr);
    set_console_input_for_tests(nullptr);
    reset_device_table_for_tests();
    reset_flash_progress_for_tests();
    reset_last_image_version_for_tests();
    cvsim::set_active_rig_for_tests(nullptr);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// The fiber board of the built-in rig, with a reserved area of its own so
// that an image's cannot pass for it, and a digest table that matches.
void Bench::prepare_original() {
    const cvsim::BoardConfig config = bench_board();
    original_ = cvsim::build_image(cvsim::image_config_for(config));
    for (std::uint32_t i = 0; i < kReservedSize; ++i)
        original_[kReservedAddress + i] = std::uint8_t(kReservedPatternBase + i % kReservedPatternPeriod);
    quietly([&] { return build_digest_table(original_.data()); });
    identity_ = identity_in(original_.data(), 0);
    mac_text_ = mac_text(config.ports.front().mac);
}

void Bench::prepare_inputs() {
    cvsim::ImageConfig image;
    image.board_type = bench_board().board_type;
    image.firmware = cvsim::Version{4, 1, 300};
    image.serial = "IMAGE0001";
    image.firmware_seed = 0xC07;
    const std::vector<std::uint8_t> bytes = cvsim::build_image(image);
    fs::create_directories(root_ / "images");
    write_bytes(root_ / "images" / kImageName, bytes.data(), bytes.size());
    write_bytes(root_ / kBackupInput, original_.data(), original_.size());
}

void Bench::write_boot_files() const {
    write_bytes(work_ / kBootFileName, original_.data(), kBootFileSize);
    std::ofstream(work_ / kDescriptorName, std::ios::binary | std::ios::trunc)
        << "brdtype=11\nversion=2.1.7\naddr=0x0\nfile=" << kBootFileName << "\n";
}

void Bench::reset() {
    fs::current_path(root_);
    fs::remove_all(work_);
    fs::create_directories(work_);
    fs::current_path(work_);
    write_boot_files();

    const cvsim::BoardConfig config = bench_board();
    auto rig = std::make_unique<cvsim::Rig>();
    std::string error;
    rig->add_board(config, cvsim::FlashStorage::in_memory(original_.data()), &error);
    use_rig(std::move(rig));
}

void Bench::use_rig(std::unique_ptr<cvsim::Rig> rig) {
    rig_ = rig.get();
    cvsim::set_active_rig_for_tests(std::move(rig));
    reset_device_table_for_tests();
    reset_flash_progress_for_tests();
    reset_last_image_version_for_tests();
    g_striker.sent = 0;
    g_striker.commands.clear();
    g_striker.user_sector_erases.clear();
}

std::string Bench::flow_argument(FlowId flow) const {
    switch (flow) {
        case FlowId::update_flash: return (root_ / "images").string();
        case FlowId::restore_backup: return (root_ / kBackupInput).string();
        case FlowId::set_mac: return mac_text_;
        case FlowId::update_bios: return kDescriptorName;
        case FlowId::sector_digest: break;
    }
    return {};
}

std::int32_t Bench::run(FlowId flow, RunOutput* output) {
    const std::string argument = flow_argument(flow);
    testsupport::Output captured;
    const std::int32_t code = testsupport::captured(captured, [&]() -> std::int32_t {
        switch (flow) {
            case FlowId::update_flash: return UpdateFlash(0, argument.c_str());
            case FlowId::restore_backup: return RestoreBackupFlash(0, argument.c_str());
            case FlowId::set_mac: return SetMacAddr(0, argument.c_str());
            case FlowId::update_bios: return UpdateBios(0, argument.c_str());
            case FlowId::sector_digest:
                if (bind_adapter(0) != 0) return -1;
                return update_sector_digest(0);
        }
        return -1;
    });
    if (output) *output = {captured.out, captured.err};
    return code;
}

void Bench::strike_at(std::uint64_t position, const cvsim::FaultPlan& plan) {
    g_striker.strike_at = position;
    g_striker.plan = plan;
}

std::uint64_t Bench::requests() const { return g_striker.sent; }
void Bench::record_commands(bool on) { g_striker.recording = on; }
const std::vector<std::uint8_t>& Bench::commands() const { return g_striker.commands; }
const std::vector<std::uint64_t>& Bench::user_sector_erases() const { return g_striker.user_sector_erases; }

fs::path Bench::update_backup() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(work_))
        if (entry.path().filename().string().rfind(kBackupPrefix, 0) == 0) return entry.path();
    return {};
}

void Bench::recover(FlowId flow, std::string* how) {
    switch (flow) {
        case FlowId::update_flash: {
            const fs::path backup = update_backup();
            if (backup.empty() || fs::file_size(backup) != kFullFlashFile) {
                *how = "no complete backup";
                return;
            }
            *how = "restore " + backup.filename().string() + ": " +
                   std::to_string(quietly([&] { return RestoreBackupFlash(0, backup.string().c_str()); }));
            return;
        }
        case FlowId::restore_backup:
            *how = "restore again: " + std::to_string(quietly([&] {
                       return RestoreBackupFlash(0, (root_ / kBackupInput).string().c_str());
                   }));
            return;
        case FlowId::set_mac:
            *how = "MAC rewrite: " + std::to_string(quietly([&] { return SetMacAddr(0, mac_text_.c_str()); }));
            return;
        case FlowId::update_bios:
            if (fs::exists(work_ / kSector0BackupName)) {
                *how = "initbackup: " + std::to_string(quietly([&] {
                           return bind_adapter(0) == 0 ? restore_sector0_backup() : -1;
                       })) + ", ";
            }
            *how += "update again: " + std::to_string(quietly([&] { return UpdateBios(0, kDescriptorName); }));
            return;
        case FlowId::sector_digest:
            *how = "digest again: " + std::to_string(quietly([&] {
                       return bind_adapter(0) == 0 ? update_sector_digest(0) : -1;
                   }));
            return;
    }
}

bool Bench::identity_on_board() { return identity_in(board().flash_data(), 0) == identity_; }

std::string Bench::identity_damage() {
    const BoardIdentity now = identity_in(board().flash_data(), 0);
    std::string damage;
    auto compare = [&](const char* name, const std::vector<std::uint8_t>& was, const std::vector<std::uint8_t>& is) {
        const auto at = std::mismatch(was.begin(), was.end(), is.begin());
        if (at.first == was.end()) return;
        if (!damage.empty()) damage += ", ";
        damage += std::string(name) + " from byte " + std::to_string(at.first - was.begin());
    };
    compare("serial number", identity_.serial, now.serial);
    compare("MAC slots", identity_.mac_slots, now.mac_slots);
    compare("reserved area", identity_.reserved, now.reserved);
    return damage;
}

bool Bench::flash_verifies() {
    return quietly([&] { return bind_adapter(0) == 0 ? verify_flash() : -1; }) == 0;
}

bool Bench::digests_match() {
    constexpr int kOptionalSector = 61;
    const std::uint8_t* flash = board().flash_data();
    std::vector<std::uint8_t> rebuilt(flash, flash + kFlashSize);
    quietly([&] { return build_digest_table(rebuilt.data()); });
    for (int sector = 0; sector < kSectorCount; ++sector) {
        const std::uint32_t base = sector_base(sector);
        const bool blank_optional = sector == kOptionalSector && flash[base] == 0 && flash[base + 1] == 0 &&
                                    flash[base + 2] == 0 && flash[base + 3] == 0;
        if (blank_optional) continue;
        const std::uint32_t slot = digest_slot_address(sector);
        if (!std::equal(flash + slot, flash + slot + kDigestSlotSize, rebuilt.begin() + slot)) return false;
    }
    return true;
}

bool Bench::identity_in_recovery_file() const {
    constexpr std::size_t kSectorImage = kSectorSize;
    for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
        if (entry.path().filename().string().rfind(kRecoveryFileStem, 0) != 0) continue;
        const std::vector<std::uint8_t> bytes = read_bytes(entry.path());
        if (bytes.size() == kSectorImage && identity_in(bytes.data(), kUserSectorAddress) == identity_) return true;
    }
    return false;
}

}  // namespace cv::reliability
