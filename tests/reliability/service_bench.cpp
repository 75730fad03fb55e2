/*
 * Builds and drives a file-backed test rig for running the real adapterctl program. The
 * constructor wipes `root`, builds one ROM image, has mkrig make a template rig and gives each
 * board's flash its own reserved area. It then writes the shared inputs folder from those flashes
 * and copies the template into the working rig. After that, reset() restores the rig and drops the
 * service folders, and folder() makes a service folder of hard links to the inputs. adapterctl()
 * and run() launch the program against the rig, while flash(), reload_driver(), set_reported_mac()
 * and power_cycle() read or change the rig's files directly.
 */
#include "service_bench.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "flash_layout.h"
#include "rig.h"
#include "sim_digest.h"
#include "sim_image_builder.h"
#include "sim_rig_file.h"
#include "spawned_program.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kBladeA = 13;
constexpr char kImageName[] = "bladea_romimage";
constexpr char kImageFolder[] = "images";
constexpr char kDescriptorName[] = "boot.txt";
constexpr char kBootFileName[] = "boot.bin";
// The boot-ROM update writes sector 0 back from its first bytes, the board
// record at 0x4000 included.
constexpr std::uint32_t kBootFileSize = 0x4200;
constexpr std::uint32_t kMacSlotSize = 8;
// Port p's slot starts kMacSlotSize * p bytes past this address, and slot_mac() reads only its
// first six bytes.
constexpr std::uint32_t kMacSlotsAddress = 0x3E8418;

// A file that cannot be opened yields an empty vector, not an error.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file; a failed open or write is not reported.
void write_bytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// A missing file gives an empty string, so output_of() quietly skips a stream a program never
// wrote.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each entry has the form board type:serial:devices as mkrig takes it. The clones layout repeats
// serial MZ3C0007 on devices 2,3.
std::vector<std::string> mkrig_boards(RigLayout layout) {
    switch (layout) {
        case RigLayout::one_board: return {"13:MZ3C0007:0,1"};
        case RigLayout::two_boards: return {"13:MZ3C0007:0,1", "13:MZ3C0008:2,3"};
        case RigLayout::clones: return {"13:MZ3C0007:0,1", "13:MZ3C0007:2,3"};
    }
    // Every enumerator returns above; this line only satisfies the compiler.
    return {};
}

// A reserved area of the board's own, so that one board's cannot pass for
// another's, with the digest table made to match.
void give_own_reserved_area(std::vector<std::uint8_t>& flash, int b) {
    // Board 0 repeats 0x41..0x4B every 11 bytes. Board 1 starts at 0x58 and repeats every 13
    // bytes. The differing start and period keep the two areas apart at every offset.
    for (std::uint32_t i = 0; i < kReservedSize; ++i) flash[kReservedAddress + i] = std::uint8_t(0x41 + 23 * b + i % (11 + 2 * b));
    // Rebuilding the digest table keeps the altered flash verifying, so a board only counts as
    // wrong when its bytes really differ from this original.
    cvsim::build_digest_table(flash.data());
}

cvsim::MacAddress new_mac(int b, int port) {
    // For example, board 0, port 1 gives 00:0C:D7:5E:10:02, and board 1, port 0 gives
    // 00:0C:D7:5E:20:01, so no two ports of the two boards share an address.
    return cvsim::MacAddress{{0x00, 0x0C, 0xD7, 0x5E, std::uint8_t(0x10 * (b + 1)), std::uint8_t(port + 1)}};
}

cvsim::MacAddress slot_mac(const std::vector<std::uint8_t>& flash, int port) {
    cvsim::MacAddress mac;
    // A slot holds the address's bytes last first.
    for (int i = 0; i < 6; ++i)
        mac.bytes[5 - i] = flash[kMacSlotsAddress + kMacSlotSize * std::uint32_t(port) + std::uint32_t(i)];
    return mac;
}

// Six 0xFF bytes are an erased slot; reload_driver() leaves such a port's reported address
// unchanged.
bool erased(const cvsim::MacAddress& mac) {
    for (std::uint8_t byte : mac.bytes)
        if (byte != 0xFF) return false;
    return true;
}

}  // namespace

const char* layout_name(RigLayout layout) {
    switch (layout) {
        case RigLayout::one_board: return "one board";
        case RigLayout::two_boards: return "two boards";
        case RigLayout::clones: return "clones";
    }
    return "?";
}

// For example, bytes 00 0C D7 5E 10 02 give "000CD75E1002": high nibble first, uppercase, no
// separators.
std::string mac_argument(const cvsim::MacAddress& mac) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : mac.bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

const char* ServiceBench::image_folder() { return kImageFolder; }
const char* ServiceBench::descriptor() { return kDescriptorName; }

ServiceBench::ServiceBench(fs::path root, RigLayout layout)
    : root_(std::move(root)), layout_(layout), template_(root_ / "template"), rig_(root_ / "rig") {
    // Everything already under root is deleted, so root must be a folder the bench owns.
    fs::remove_all(root_);
    fs::create_directories(root_);
    cvsim::ImageConfig image;
    image.board_type = kBladeA;
    image.firmware = cvsim::Version{4, 1, 300};
    image.serial = "MZ9IMAGE";
    image.firmware_seed = 0xB1ADE;
    image_ = cvsim::build_image(image);
    // make_template() must run before write_inputs(), which reads boards_ for the backups and the
    // boot file; front() there needs at least one board.
    make_template();
    write_inputs(root_ / "inputs");
    // Leaves the working rig as a copy of the template.
    reset();
}

ServiceBench::~ServiceBench() {
    std::error_code ignored;
    // The error_code overload keeps a removal failure from throwing out of the destructor.
    fs::remove_all(root_, ignored);
}

void ServiceBench::make_template() {
    std::vector<std::string> arguments{template_.string()};
    for (const std::string& board : mkrig_boards(layout_)) {
        arguments.push_back("--board");
        arguments.push_back(board);
    }
    const fs::path mkrig = testsupport::program_directory() / "mkrig";
    // mkrig's output goes to mkrig.txt under root, which the exception then quotes when mkrig
    // exits non-zero.
    if (testsupport::run_program(mkrig, arguments, root_ / "mkrig.txt") != 0)
        throw std::runtime_error("mkrig failed: " + read_text(root_ / "mkrig.txt"));
    cvsim::RigConfig config;
    std::string error;
    if (!cvsim::read_rig_description(template_.string(), &config, &error)) throw std::runtime_error(error);
    boards_.clear();
    for (const cvsim::BoardConfig& config_board : config.boards) {
        BoardUnderTest board;
        // The board's index among boards_, which fixes its reserved-area pattern, its new
        // addresses and its backup name.
        const int b = int(boards_.size());
        board.flash_file = config_board.flash_file;
        for (const cvsim::PortConfig& port : config_board.ports) {
            board.devices.push_back(port.device);
            // The driver's starting report per port is the address mkrig put in the rig
            // description.
            board.reported.push_back(port.mac);
            board.new_macs.push_back(new_mac(b, int(port.port_number)));
        }
        board.original = read_bytes(template_ / board.flash_file);
        give_own_reserved_area(board.original, b);
        // The template file is overwritten, so every rig copied from it starts with the boards'
        // own reserved areas.
        write_bytes(template_ / board.flash_file, board.original.data(), board.original.size());
        // The identity is read from the modified flash, so the checks expect the bytes written
        // just above.
        board.identity = identity_in(board.original.data(), 0);
        board.backup = "engineers_backup_" + std::to_string(b) + ".bin";
        boards_.push_back(std::move(board));
    }
}

void ServiceBench::write_inputs(const fs::path& folder) const {
    fs::create_directories(folder / kImageFolder);
    write_bytes(folder / kImageFolder / kImageName, image_.data(), image_.size());
    for (const BoardUnderTest& board : boards_)
        write_bytes(folder / board.backup, board.original.data(), board.original.size());
    // Only board 0's first bytes go into the boot file, for every layout and every board.
    write_bytes(folder / kBootFileName, boards_.front().original.data(), kBootFileSize);
    // The descriptor names board type 13, address 0 and the boot file, so update-bootrom writes it
    // at the start of the flash.
    std::ofstream(folder / kDescriptorName, std::ios::binary | std::ios::trunc)
        << "brdtype=13\nversion=2.1.7\naddr=0x0\nfile=" << kBootFileName << "\n";
}

void ServiceBench::reset() {
    fs::remove_all(rig_);
    // The working rig is replaced wholesale, discarding flash writes, reported addresses and
    // journals from the previous run.
    fs::copy(template_, rig_, fs::copy_options::recursive);
    std::error_code error;
    // rfind with position 0 is a prefix test: every entry named folder* goes, and the inputs and
    // template stay. An iteration error ends the sweep without a report.
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().rfind("folder", 0) == 0) fs::remove_all(it->path());
}

fs::path ServiceBench::folder(int n) {
    const fs::path folder = root_ / ("folder" + std::to_string(n));
    // An existing folder is returned as it is, with whatever earlier runs left in it since the
    // last reset().
    if (fs::exists(folder)) return folder;
    // The inputs are only read: linked, not copied, into each folder.
    fs::create_directories(folder / kImageFolder);
    const fs::path inputs = root_ / "inputs";
    for (const auto& entry : fs::recursive_directory_iterator(inputs))
        if (entry.is_regular_file()) fs::create_hard_link(entry.path(), folder / fs::relative(entry.path(), inputs));
    return folder;
}

ChildLaunch ServiceBench::adapterctl(const std::vector<std::string>& arguments, const fs::path& folder,
                                   const std::string& tag) const {
    ChildLaunch launch;
    launch.program = testsupport::program_directory() / "adapterctl";
    launch.arguments = {"-y", "--log", (folder / (tag + ".log")).string()};
    // The caller's arguments follow the fixed options, so the command name is arguments.front(),
    // which the check below relies on.
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    // The bench cuts and races the real flows; their rehearsals have tests of their own.
    static const std::set<std::string> kChangingCommands = {"update", "restore", "set-mac", "update-bootrom",
                                                            "journal-apply"};
    // --no-rehearse goes after the command's own arguments; backup and verify run unchanged.
    if (!arguments.empty() && kChangingCommands.contains(arguments.front())) launch.arguments.push_back("--no-rehearse");
    launch.directory = folder;
    // Each child finds the rig through CV_NIC_SIM, and the claim wait is whatever
    // set_claim_wait_ms() last set (250 by default).
    launch.environment = {{"CV_NIC_SIM", rig_.string()}, {"CV_BOARD_CLAIM_WAIT_MS", std::to_string(claim_wait_ms_)}};
    launch.out = folder / (tag + ".out");
    launch.err = folder / (tag + ".err");
    return launch;
}

std::string ServiceBench::output_of(const fs::path& folder, const std::string& tag) const {
    // The order is fixed as standard output, standard error, then the log, in one string that
    // claims_of() and the checks search.
    return read_text(folder / (tag + ".out")) + read_text(folder / (tag + ".err")) +
           read_text(folder / (tag + ".log"));
}

ProgramRun ServiceBench::run(const std::vector<std::string>& arguments, const fs::path& folder,
                             const std::string& tag) const {
    ProgramRun run;
    run.tag = tag;
    // The program runs to its end here, so killed stays false for every run made this way.
    run.status = run_to_end(adapterctl(arguments, folder, tag));
    run.text = output_of(folder, tag);
    return run;
}

// Reads the rig's current file each call, so the result reflects every write made so far.
std::vector<std::uint8_t> ServiceBench::flash(int b) const { return read_bytes(rig_ / board(b).flash_file); }

void ServiceBench::reload_driver() const {
    for (int b = 0; b < board_count(); ++b) {
        const std::vector<std::uint8_t> bytes = flash(b);
        for (std::size_t p = 0; p < board(b).devices.size(); ++p) {
            const cvsim::MacAddress mac = slot_mac(bytes, int(p));
            // An erased slot keeps the old report, so a port whose write was cut after its erase
            // still reports its previous address.
            if (!erased(mac)) set_reported_mac(b, int(p), mac);
        }
    }
}

void ServiceBench::set_reported_mac(int b, int port, const cvsim::MacAddress& mac) const {
    cvsim::RigConfig config;
    std::string error;
    // The description is re-read and rewritten whole on each call. A bad board or port index
    // throws out_of_range from at().
    if (!cvsim::read_rig_description(rig_.string(), &config, &error)) throw std::runtime_error(error);
    config.boards.at(std::size_t(b)).ports.at(std::size_t(port)).mac = mac;
    std::ofstream(rig_ / cvsim::kRigDescriptionName, std::ios::binary | std::ios::trunc)
        << cvsim::format_rig_description(config);
}

void ServiceBench::power_cycle() const {
    std::string error;
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(rig_.string(), &error);
    // A rig that fails to load is skipped silently, and the error text is discarded.
    if (rig) rig->power_cycle_all_boards();
}

}  // namespace cv::reliability
