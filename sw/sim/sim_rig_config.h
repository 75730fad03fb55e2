// Plain descriptions of a rig: what rig.txt holds (boards, ports, the
// registers of interest) plus, for rigs being created, the content of each
// new flash (an ImageConfig). Rig objects are made from these.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim_image_builder.h"
#include "sim_layout.h"

namespace cvsim {

struct PortConfig {
    int device = 0;                 // device number 0-3 ("\\.\CV_NIC" ... "\\.\CV_NIC3")
    std::uint8_t port_number = 0;   // reported by command 21 (0xFF: "no port")
    MacAddress mac;                 // reported by command 101
    std::string name;               // adapter name in the adapter-information record (<= 255 chars)
    std::array<std::int32_t, 8> results{};  // result code of test id 8 + i (index 1, id 9, unused)

    void set_result(std::uint32_t test_id, std::int32_t code) {
        if (test_id >= 8 && test_id <= 15) results[test_id - 8] = code;
    }
    std::int32_t result(std::uint32_t test_id) const {
        return test_id >= 8 && test_id <= 15 ? results[test_id - 8] : 0;
    }
};

struct BoardConfig {
    std::string name = "board";  // label in rig.txt
    std::uint32_t board_type = 11;  // informational once the flash exists (the flash holds the truth)
    std::string flash_file;         // rig file name inside the rig directory; empty: in memory

    std::uint64_t core_hz = 500000000;  // free-running counter rate
    std::uint32_t counter_start = 0;    // counter value at virtual time 0
    // Ticks each counter read adds, for the time a request takes on real
    // hardware. With it the board report's wrap formula, which undercounts
    // a wrapped interval by one, still gives the nominal clock.
    std::uint32_t counter_read_ticks = 100;
    std::uint32_t chip_revision = 3;    // register 0x06100008 (3: "B0")
    std::uint32_t mem_divider = 0;      // register 0x09300024
    std::uint32_t ddr_control = 0x10;   // register 0x06200000 (bit 4: ECC)
    std::uint32_t qdr_control = 0x01;   // register 0x07D00000 (bit 0: ECC)
    std::uint32_t icache_control = 0;   // register 0x0760004C (bit 3: disabled)
    std::uint32_t dcache_control = 0;   // register 0x0750004C
    std::array<std::uint32_t, 3> running_firmware{3, 4, 120};  // registers 0x08202150/54/58
    std::array<std::uint32_t, 16> window{};                    // indexed window values 0-15
    std::int32_t temperature = 45;      // DS75 reading, degrees C
    std::uint32_t i2c_busy_reads = 2;   // status reads showing busy after each start
    std::uint32_t sector_erase_busy_polls = 3;
    std::uint32_t bulk_erase_busy_polls = 5;
    std::uint32_t status_write_busy_polls = 1;
    std::uint8_t flash_status = 0x08;   // status register at start (0x08: sectors 62-63 protected)
    std::uint32_t lock_grant_value = 1; // what a granting acquire read returns
    std::vector<std::pair<std::uint32_t, std::uint32_t>> registers;  // any other initial register values
    std::vector<PortConfig> ports;

    ImageConfig image;  // content of a new flash (built-in rig, mkrig); not part of rig.txt

    BoardConfig() {
        for (std::uint32_t i = 0; i < 16; ++i) window[i] = 0xA0 + i;
    }
};

struct RigConfig {
    std::vector<BoardConfig> boards;
};

// The built-in default rig: device 0 is a "10G Fiber" board (type 11, one
// port, serial MX7A0001, 500 MHz); devices 1 and 2 are the two ports of a
// "Twin 1G" board (type 12, serial MT8B0002, 400 MHz).
RigConfig default_rig_config();

// Fills image.macs from the ports (slot = port number) and image.board_type
// from board_type when the config's image has no MACs of its own.
ImageConfig image_config_for(const BoardConfig& board);

}  // namespace cvsim
