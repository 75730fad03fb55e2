// A file-backed rig and a service folder for setups that run the real
// adapterctl program, several at once or one after another, as a service
// engineer would: the rig made once per layout (mkrig) and copied for each
// run, the folder filled with what the flows need (a ROM image, a boot-ROM
// descriptor and file, each board's full backup taken beforehand), and
// the checks of every board's flash and identity read from the rig's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "identity.h"
#include "sim_rig_config.h"

namespace cv::reliability {

enum class RigLayout {
    one_board,   // a two-port 10G Blade A board on devices 0 and 1
    two_boards,  // two of them, devices 0-1 and 2-3, serials MZ3C0007 and MZ3C0008
    clones,      // the same two boards, both with serial MZ3C0007
};

const char* layout_name(RigLayout layout);

struct BoardUnderTest {
    std::string flash_file;
    std::vector<int> devices;                 // port p is devices[p]
    std::vector<cvsim::MacAddress> reported;  // what the driver reports per port
    std::vector<cvsim::MacAddress> new_macs;  // what set-mac writes per port
    std::vector<std::uint8_t> original;       // the flash every run starts from
    BoardIdentity identity;
    std::string backup;  // the engineer's full backup of it, in the service folder
};

// What a program printed (standard output, standard error, its log) and how it ended.
struct ProgramRun {
    std::string tag;
    int status = -1;
    bool killed = false;
    std::string text;
};

class ServiceBench {
public:
    ServiceBench(std::filesystem::path root, RigLayout layout);
    ~ServiceBench();
    ServiceBench(const ServiceBench&) = delete;
    ServiceBench& operator=(const ServiceBench&) = delete;

    // A fresh rig from the template and a fresh service folder.
    void reset();
    // Another service folder with the same inputs (created on first use).
    std::filesystem::path folder(int n = 0);

    RigLayout layout() const { return layout_; }
    const std::filesystem::path& rig_dir() const { return rig_; }
    int board_count() const { return int(boards_.size()); }
    const BoardUnderTest& board(int b) const { return boards_.at(std::size_t(b)); }
    // The ROM image folder, the boot-ROM descriptor (relative to a service folder).
    static const char* image_folder();
    static const char* descriptor();

    // adapterctl with `arguments` after "-y --log <tag>.log", in `folder`;
    // CV_NIC_SIM names the rig, CV_BOARD_CLAIM_WAIT_MS is `claim_wait_ms`.
    ChildLaunch adapterctl(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                         const std::string& tag) const;
    ProgramRun run(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                   const std::string& tag) const;
    // What a program started from adapterctl() printed, once it ended.
    std::string output_of(const std::filesystem::path& folder, const std::string& tag) const;
    void set_claim_wait_ms(int ms) { claim_wait_ms_ = ms; }

    // ---- the rig as its files hold it ----
    std::vector<std::uint8_t> flash(int b) const;
    // The driver loads again: every port reports the address its slot holds.
    void reload_driver() const;
    void power_cycle() const;
    // What set-mac writes to port `port` of board `b` from now on (the
    // checks accept it in that slot).
    void set_new_mac(int b, int port, const cvsim::MacAddress& mac) { boards_.at(std::size_t(b)).new_macs.at(std::size_t(port)) = mac; }
    // Writes `mac` as the address the driver reports for port `port` of board `b`.
    void set_reported_mac(int b, int port, const cvsim::MacAddress& mac) const;

private:
    void make_template();
    void write_inputs(const std::filesystem::path& folder) const;

    std::filesystem::path root_;
    RigLayout layout_;
    std::filesystem::path template_;
    std::filesystem::path rig_;
    std::vector<BoardUnderTest> boards_;
    std::vector<std::uint8_t> image_;
    int claim_wait_ms_ = 250;
};

// Twelve hexadecimal digits, as set-mac takes an address.
std::string mac_argument(const cvsim::MacAddress& mac);

}  // namespace cv::reliability
