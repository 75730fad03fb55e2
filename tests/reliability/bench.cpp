/*
 * Builds two board flashes once and writes the flows' input files under the root; before each case
 * reset rebuilds a simulated rig from those flashes, a working directory and a Session. Every
 * request then passes through strike, which records commands and ROM register writes into the
 * global g_striker and arms the fault plan at one chosen request number; that state is shared by
 * every Bench. run calls one exported flow with its console captured, recover re-runs what a user
 * would, and the remaining checks compare flashes, identities, journals and chip state with the
 * originals.
 */
#include "bench.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "adapter_selection.h"
#include "adapterlib.h"
#include "console_capture.h"
#include "console_input.h"
#include "digest_rewrite.h"
#include "no_console.h"
#include "device_table.h"
#include "digest_flow.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "flash_read.h"
#include "flash_verify.h"
#include "interceptor_transport.h"
#include "library_session.h"
#include "request_block.h"
#include "rom_controller.h"
#include "rom_image.h"
#include "sector0_backup.h"
#include "sim_image_builder.h"
#include "user_sector_recovery.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

// Reserved byte i becomes base + i % period, e.g. 0x61 at byte 0, 0x71 at byte 16, 0x61 again at
// byte 17; the two boards use different bases and periods so their reserved areas differ.
constexpr std::uint32_t kReservedPatternBase = 0x61;
constexpr std::uint32_t kReservedPatternPeriod = 17;
constexpr std::uint32_t kOtherReservedPatternBase = 0x31;
constexpr std::uint32_t kOtherReservedPatternPeriod = 13;
// The boot-ROM update writes sector 0 back from its first bytes, the board
// record at 0x4000 included.
constexpr std::uint32_t kBootFileSize = 0x4200;
constexpr char kDescriptorName[] = "boot.txt";
constexpr char kBootFileName[] = "boot.bin";
constexpr char kImageName[] = "fiber_romimage";
constexpr char kBackupInput[] = "board_backup.bin";
constexpr char kBackupPrefix[] = "flashbackup_";
constexpr char kFolderFiles[] = "inputs";
// update_backup's file counts as a complete backup only at exactly this size.
constexpr std::size_t kFullFlashFile = kFlashSize;
// chip_state_problems requires the status bits under this mask to equal kTopSectorsProtected
// exactly; any other combination is reported as unprotected.
constexpr std::uint8_t kProtectBits = 0x1C;
constexpr std::uint8_t kTopSectorsProtected = 0x08;

// ---- the interceptor: records and strikes; the interceptor transport
// counts the requests ----
struct Striker {
    // Request numbers start at 1, so 0 never matches and arms nothing.
    std::uint64_t strike_at = 0;
    cvsim::FaultPlan plan;
    bool recording = false;
    std::vector<std::uint8_t> commands;
    std::uint32_t rom_address = 0;                 // last value written to the ROM address register
    std::vector<std::uint64_t> user_sector_erases;  // requests that erased sector 62
    std::uint32_t struck_command = 0;
    std::uint32_t struck_address = 0;
};
Striker g_striker;

// Logs the low byte of every command; for register writes it tracks the last ROM address and notes
// request n when a sector-erase instruction follows an address inside kUserSector, so it depends
// on the address being written before the instruction.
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

std::uint64_t requests_sent() { return std::uint64_t(testsupport::transport_counts().sends); }

// Sees request n (counted from 1 since the rig was put in place) before the
// simulator: records it, and arms the fault plan at the chosen one.
void strike(testsupport::InterceptedRequest& request) {
    // One count serves both the recording and the strike, so recorded request numbers and strike
    // positions agree.
    const std::uint64_t n = requests_sent();
    if (g_striker.recording) record(request.block, n);
    // The struck request's command and address are kept for struck_the_lock_release; the plan is
    // armed on the active rig before that request reaches the simulator.
    if (n == g_striker.strike_at) {
        g_striker.struck_command = request.command;
        g_striker.struck_address = get_u32(request.block, kOffAddress);
        cvsim::active_rig().arm(g_striker.plan);
    }
}

void write_bytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    // Truncates any existing file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two upper-case hex digits per byte with no separators, e.g. bytes 0x00 0x0C give "000C".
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

// A board's flash with a reserved area of its own, so that an image's
// cannot pass for it, and a digest table that matches.
std::vector<std::uint8_t> original_flash(Session& session, const cvsim::BoardConfig& config, std::uint32_t base,
                                         std::uint32_t period) {
    // The digest table is rebuilt after the reserved area is overwritten, so the returned flash's
    // digests match its own content.
    std::vector<std::uint8_t> flash = cvsim::build_image(cvsim::image_config_for(config));
    for (std::uint32_t i = 0; i < kReservedSize; ++i) flash[kReservedAddress + i] = std::uint8_t(base + i % period);
    quietly([&] { return build_digest_table(session, flash.data()); });
    return flash;
}

cvsim::BoardConfig on_device(cvsim::BoardConfig board, int device) {
    // Only the first port's device is moved; bench boards are addressed by that device number.
    board.ports.front().device = device;
    return board;
}

std::string chip_state_problems(const cvsim::Board& board) {
    std::string problems;
    // Joins problems with ", ", e.g. "flash lock held, cores halted".
    auto add = [&](const std::string& problem) { problems += (problems.empty() ? "" : ", ") + problem; };
    if (board.flash_lock.held_by_host) add("flash lock held");
    if ((board.flash().status() & kProtectBits) != kTopSectorsProtected) add("flash unprotected");
    if (!board.all_cores_online()) add("cores halted");
    return problems;
}

}  // namespace

cvsim::BoardConfig bench_board() {
    constexpr std::uint32_t kSlowCounterReadTicks = 20000;  // 40 us at 500 MHz
    // A copy of the built-in rig's first board with only the counter read time changed.
    cvsim::BoardConfig board = cvsim::default_rig_config().boards.front();
    board.counter_read_ticks = kSlowCounterReadTicks;
    return board;
}

cvsim::BoardConfig other_bench_board() {
    cvsim::BoardConfig board = bench_board();
    board.name = "fiber2";
    board.flash_file = "fiber2.flash";
    board.image.serial = "MX7A0002";
    cvsim::parse_mac("00:0C:D7:00:30:01", &board.ports.front().mac);
    return board;
}

// The session is started before prepare_originals because original_flash uses it, and the
// interceptor and the no-console input are in place before prepare_shared_folder runs flows on a
// rig.
Bench::Bench(fs::path root) : root_(std::move(root)), work_(root_ / "work"), foreign_(root_ / "elsewhere") {
    old_dir_ = fs::current_path();
    // Anything left under root by an earlier run is removed first.
    fs::remove_all(root_);
    fs::create_directories(work_);
    start_session();
    testsupport::set_interceptor(strike);
    set_console_input_for_tests(&testsupport::kNoConsole);
    prepare_originals();
    prepare_inputs();
    prepare_shared_folder();
}

Bench::~Bench() {
    // The current directory lies inside root, so it is restored before root is removed; errors of
    // that removal are ignored.
    fs::current_path(old_dir_);
    lend_library_session(nullptr);
    testsupport::reset_interceptor();
    set_console_input_for_tests(nullptr);
    cvsim::set_active_rig_for_tests(nullptr);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void Bench::prepare_originals() {
    original_ = original_flash(session(), bench_board(), kReservedPatternBase, kReservedPatternPeriod);
    other_original_ =
        original_flash(session(), other_bench_board(), kOtherReservedPatternBase, kOtherReservedPatternPeriod);
    // Both identities are read from offset 0 of the untouched flashes and later compared with what
    // the boards carry.
    identity_ = identity_in(original_.data(), 0);
    other_identity_ = identity_in(other_original_.data(), 0);
    mac_text_ = mac_text(bench_board().ports.front().mac);
}

void Bench::prepare_inputs() {
    cvsim::ImageConfig image;
    image.board_type = bench_board().board_type;
    image.firmware = cvsim::Version{4, 1, 300};
    image.serial = "IMAGE0001";
    image.firmware_seed = 0xC07;
    // The update image is built from its own config, not from the board's flash, so an update
    // changes the board's content.
    const std::vector<std::uint8_t> bytes = cvsim::build_image(image);
    fs::create_directories(root_ / "images");
    write_bytes(root_ / "images" / kImageName, bytes.data(), bytes.size());
    // The backup input is the original flash itself, so restoring it brings the board back to its
    // starting state.
    write_bytes(root_ / kBackupInput, original_.data(), original_.size());
    fs::create_directories(root_ / kFolderFiles);
    write_boot_files(root_ / kFolderFiles, true);
}

// The journals are made once, by the suite's own code on a rig of the
// shared-folder setup, and placed in the folder before every case.
void Bench::prepare_shared_folder() {
    // The shared-folder rig is built first because the journals are made by running the suite's
    // code against it.
    reset(Setup::shared_folder);
    testsupport::Output ignored;
    shared_files_ = testsupport::captured(ignored, [this] {
        return make_shared_folder_files(session(), target_device(Setup::shared_folder),
                                        other_device(Setup::shared_folder));
    });
    // An empty file name in either list means the journals could not be made; the captured error
    // output goes into the exception.
    for (const auto* files : {&shared_files_.other_boards, &shared_files_.leftovers})
        for (const FolderFile& file : *files)
            if (file.name.empty()) throw std::runtime_error("the shared folder's journals cannot be made: " + ignored.err);
}

void Bench::write_boot_files(const fs::path& directory, bool absolute) const {
    // boot.bin holds the first kBootFileSize bytes of the original flash.
    write_bytes(directory / kBootFileName, original_.data(), kBootFileSize);
    // With absolute false the descriptor names the bare file name, which is found relative to the
    // current directory.
    const std::string file = absolute ? (directory / kBootFileName).string() : std::string(kBootFileName);
    std::ofstream(directory / kDescriptorName, std::ios::binary | std::ios::trunc)
        << "brdtype=11\nversion=2.1.7\naddr=0x0\nfile=" << file << "\n";
}

cvsim::RigConfig Bench::rig_config(Setup setup) const {
    cvsim::RigConfig config;
    // In two-board setups the other board is added first, so it precedes the target in the rig's
    // board order.
    if (other_device(setup) >= 0) config.boards.push_back(on_device(other_bench_board(), other_device(setup)));
    config.boards.push_back(on_device(bench_board(), target_device(setup)));
    return config;
}

void Bench::load_original_flashes(cvsim::Rig& rig, Setup setup) const {
    rig.board_of_device(target_device(setup))->load_flash_image(original_.data());
    if (other_device(setup) >= 0) rig.board_of_device(other_device(setup))->load_flash_image(other_original_.data());
}

std::unique_ptr<cvsim::Rig> Bench::make_rig(Setup setup) const {
    auto rig = std::make_unique<cvsim::Rig>();
    for (const cvsim::BoardConfig& board : rig_config(setup).boards) {
        const bool target = board.ports.front().device == target_device(setup);
        std::string error;
        // Each board gets in-memory storage seeded from its own original flash, chosen by whether
        // its device is the setup's target.
        rig->add_board(board, cvsim::FlashStorage::in_memory((target ? original_ : other_original_).data()), &error);
    }
    return rig;
}

void Bench::reset(Setup setup) {
    setup_ = setup;
    // Steps out of work before removing and recreating it, then makes the new one current.
    fs::current_path(root_);
    fs::remove_all(foreign_);
    fs::remove_all(work_);
    fs::create_directories(work_);
    fs::current_path(work_);
    // The unwritable-folder setup gets no boot files in the working directory.
    if (setup != Setup::unwritable_folder) write_boot_files(work_, false);
    if (setup == Setup::shared_folder) {
        place_files(shared_files_.other_boards, work_);
        place_files(shared_files_.leftovers, work_);
    }
    use_rig(make_rig(setup));
    // Only after the rig is in place is the working directory handed to enter_removed_directory; a
    // false result aborts the case with an exception.
    if (setup == Setup::unwritable_folder && !enter_removed_directory(work_))
        throw std::runtime_error("the working directory cannot be removed: " + work_.string());
}

void Bench::start_session() {
    // emplace destroys the previous Session first; lending the new one re-points the exports at
    // it.
    session_.emplace(testsupport::interceptor_transport());
    lend_library_session(&*session_);
}

void Bench::use_rig(std::unique_ptr<cvsim::Rig> rig) {
    // Ownership moves to the active-rig holder; rig_ is a raw pointer valid while that holder
    // keeps the rig.
    rig_ = rig.get();
    cvsim::set_active_rig_for_tests(std::move(rig));
    // Between cases no flow runs: a new Session, for the new rig's devices
    // to be probed afresh.
    start_session();
    // Request numbering restarts with the new rig, and the recorded commands, erases and struck
    // command are cleared; strike_at and the plan are left as they were.
    testsupport::reset_transport_counts();
    g_striker.commands.clear();
    g_striker.user_sector_erases.clear();
    g_striker.struck_command = 0;
}

std::string Bench::flow_argument(FlowId flow) const {
    switch (flow) {
        case FlowId::update_flash: return (root_ / "images").string();
        case FlowId::restore_backup: return (root_ / kBackupInput).string();
        case FlowId::set_mac: return mac_text_;
        case FlowId::update_bios:
            // In the adversarial setups the descriptor lies outside the
            // folders the flows run in, and names its file by full path.
            return setup_ == Setup::one_board ? std::string(kDescriptorName)
                                              : (root_ / kFolderFiles / kDescriptorName).string();
        // The digest flow takes no argument and gets an empty string.
        case FlowId::sector_digest: break;
    }
    return {};
}

std::string Bench::interface_name() const {
    // Adapter 0 is "CV_NIC", adapter 2 is "CV_NIC2".
    return target() == 0 ? std::string("CV_NIC") : "CV_NIC" + std::to_string(target());
}

std::int32_t Bench::run(FlowId flow, RunOutput* output) {
    const std::string argument = flow_argument(flow);
    const int index = target();
    testsupport::Output captured;
    // The flow runs against the current target index; a flow id outside the switch yields -1.
    const std::int32_t code = testsupport::captured(captured, [&]() -> std::int32_t {
        switch (flow) {
            case FlowId::update_flash: return UpdateFlash(index, argument.c_str());
            case FlowId::restore_backup: return RestoreBackupFlash(index, argument.c_str());
            case FlowId::set_mac: return SetMacAddr(index, argument.c_str());
            case FlowId::update_bios: return UpdateBios(index, argument.c_str());
            case FlowId::sector_digest: return run_digest_flow(session(), index);
        }
        return -1;
    });
    // Output is optional; with nullptr the captured text is dropped.
    if (output) *output = {captured.out, captured.err};
    return code;
}

void Bench::strike_at(std::uint64_t position, const cvsim::FaultPlan& plan) {
    g_striker.strike_at = position;
    g_striker.plan = plan;
}

bool Bench::struck_the_lock_release() const {
    return g_striker.struck_command == kCmdReadRegister && g_striker.struck_address == kFlashLockReleaseRegister;
}

std::uint64_t Bench::requests() const { return requests_sent(); }
void Bench::record_commands(bool on) { g_striker.recording = on; }
const std::vector<std::uint8_t>& Bench::commands() const { return g_striker.commands; }
const std::vector<std::uint64_t>& Bench::user_sector_erases() const { return g_striker.user_sector_erases; }

fs::path Bench::update_backup() const {
    std::error_code error;
    // Returns the first entry whose name begins with the backup prefix; directory order is
    // unspecified, and any iteration error ends the loop with an empty path.
    for (fs::directory_iterator it(work_, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().rfind(kBackupPrefix, 0) == 0) return it->path();
    return {};
}

// how must not be null; each branch assigns it except update_bios, whose "update again" part is
// appended to whatever how already holds.
void Bench::recover(FlowId flow, std::string* how) {
    const int index = target();
    switch (flow) {
        case FlowId::update_flash: {
            const fs::path backup = update_backup();
            // A missing or short backup is not restored at all, since it could not bring back the
            // whole flash.
            if (backup.empty() || fs::file_size(backup) != kFullFlashFile) {
                *how = "no complete backup";
                return;
            }
            *how = "restore " + backup.filename().string() + ": " +
                   std::to_string(quietly([&] { return RestoreBackupFlash(index, backup.string().c_str()); }));
            return;
        }
        case FlowId::restore_backup:
            *how = "restore again: " + std::to_string(quietly([&] {
                       return RestoreBackupFlash(index, (root_ / kBackupInput).string().c_str());
                   }));
            return;
        case FlowId::set_mac:
            *how = "MAC rewrite: " + std::to_string(quietly([&] { return SetMacAddr(index, mac_text_.c_str()); }));
            return;
        case FlowId::update_bios:
            // The sector 0 backup is restored only when its file exists in the current directory,
            // and before the update is run again.
            if (fs::exists(kSector0BackupName)) {
                *how = "initbackup: " + std::to_string(quietly([&] {
                           // -1 when binding the adapter fails, without trying the restore.
                           return bind_adapter(session(), index) == 0 ? restore_sector0_backup(session()) : -1;
                       })) +
                       ", ";
            }
            *how += "update again: " + std::to_string(quietly([&] { return UpdateBios(index, flow_argument(flow).c_str()); }));
            return;
        case FlowId::sector_digest:
            *how = "digest again: " + std::to_string(quietly([&] { return run_digest_flow(session(), index); }));
            return;
    }
}

void Bench::clear_lock_left_behind() {
    quietly([&] {
        std::uint32_t word = 0;
        // A one-word read at address 0 after binding; its result and the data read are discarded.
        return bind_adapter(session(), target()) == 0 ? read_flash(session(), 0, 1, &word) : -1;
    });
}

void Bench::enter_foreign_folder() {
    // Rebuilt from scratch each time, holding only the shared files, and then made the current
    // directory.
    fs::remove_all(foreign_);
    fs::create_directories(foreign_);
    place_files(shared_files_.other_boards, foreign_);
    place_files(shared_files_.leftovers, foreign_);
    fs::current_path(foreign_);
}

void Bench::return_to_work_folder() { fs::current_path(work_); }

// Compares the identity read at offset 0 of the board's live flash with the one taken before the
// case.
bool Bench::identity_on_board() { return identity_in(board().flash_data(), 0) == identity_; }

std::string Bench::identity_damage() { return reliability::identity_damage(identity_, identity_in(board().flash_data(), 0)); }

bool Bench::flash_verifies() {
    return quietly([&] { return bind_adapter(session(), target()) == 0 ? verify_flash(session()) : -1; }) == 0;
}

bool Bench::digests_match() {
    constexpr int kOptionalSector = 61;
    const std::uint8_t* flash = board().flash_data();
    // Rebuilding the table in a copy leaves the board's flash untouched while computing what its
    // digests should be.
    std::vector<std::uint8_t> rebuilt(flash, flash + kFlashSize);
    quietly([&] { return build_digest_table(session(), rebuilt.data()); });
    for (int sector = 0; sector < kSectorCount; ++sector) {
        const std::uint32_t base = sector_base(sector);
        // Sector 61 is skipped when its first four bytes are zero; only those four bytes decide
        // that it is blank.
        const bool blank_optional = sector == kOptionalSector && flash[base] == 0 && flash[base + 1] == 0 &&
                                    flash[base + 2] == 0 && flash[base + 3] == 0;
        if (blank_optional) continue;
        const std::uint32_t slot = digest_slot_address(sector);
        // Only the digest slot of each sector is compared, not the sector's content.
        if (!std::equal(flash + slot, flash + slot + kDigestSlotSize, rebuilt.begin() + slot)) return false;
    }
    return true;
}

// Byte-for-byte over the whole flash against the target's original.
bool Bench::flash_untouched() { return std::memcmp(board().flash_data(), original_.data(), kFlashSize) == 0; }

bool Bench::identity_in_recovery_file() const {
    constexpr std::size_t kSectorImage = kSectorSize;
    std::error_code error;
    for (fs::directory_iterator it(work_, error), end; !error && it != end; it.increment(error)) {
        // Only files whose names start with the recovery stem, exactly one sector long, are
        // examined.
        if (it->path().filename().string().rfind(kRecoveryFileStem, 0) != 0) continue;
        const std::vector<std::uint8_t> bytes = read_bytes(it->path());
        // The identity is read with kUserSectorAddress as the address of the sector image's first
        // byte.
        if (bytes.size() == kSectorImage && identity_in(bytes.data(), kUserSectorAddress) == identity_) return true;
    }
    return false;
}

cvsim::Board* Bench::other_board() {
    // nullptr in setups whose other device is negative.
    return other_device(setup_) >= 0 ? rig_->board_of_device(other_device(setup_)) : nullptr;
}

std::string Bench::identity_moved() {
    cvsim::Board* other = other_board();
    if (other == nullptr) return {};
    std::string moved;
    // Checked both ways: parts of the other identity found on the flows' board, and parts of ours
    // found on the other board, joined with "; ".
    const std::string to_ours =
        identity_taken_from(identity_in(board().flash_data(), 0), identity_, other_identity_);
    if (!to_ours.empty()) moved = "the flows' board carries the other board's " + to_ours;
    const std::string to_theirs =
        identity_taken_from(identity_in(other->flash_data(), 0), other_identity_, identity_);
    if (!to_theirs.empty()) moved += (moved.empty() ? "" : "; ") + ("the other board carries " + to_theirs);
    return moved;
}

std::string Bench::other_board_damage() {
    cvsim::Board* other = other_board();
    if (other == nullptr) return {};
    std::string damage;
    // Any byte difference in the other board's flash counts, then its lock, protection and core
    // state are added.
    if (std::memcmp(other->flash_data(), other_original_.data(), kFlashSize) != 0) damage = "flash changed";
    const std::string state = chip_state_problems(*other);
    if (!state.empty()) damage += (damage.empty() ? "" : ", ") + state;
    return damage.empty() ? damage : "the other board: " + damage;
}

std::string Bench::other_journals_damage() const {
    // Journals exist only in the shared-folder setup; the foreign folder is checked only if
    // enter_foreign_folder created it.
    if (setup_ != Setup::shared_folder) return {};
    std::string names = missing_or_changed(shared_files_.other_boards, work_);
    if (fs::exists(foreign_)) {
        const std::string elsewhere = missing_or_changed(shared_files_.other_boards, foreign_);
        if (!elsewhere.empty()) names += (names.empty() ? "" : ", ") + elsewhere + " in " + foreign_.filename().string();
    }
    return names.empty() ? names : "the other board's journals gone or changed: " + names;
}

std::string Bench::unsettled_chip_state() {
    std::string problems;
    // Covers every board of the rig, the flows' board included, as "name: problems" joined with ";
    // ".
    for (int b = 0; b < rig_->board_count(); ++b) {
        const std::string board_problems = chip_state_problems(rig_->board(b));
        if (!board_problems.empty())
            problems += (problems.empty() ? "" : "; ") + rig_->board(b).name() + ": " + board_problems;
    }
    return problems;
}

}  // namespace cv::reliability
