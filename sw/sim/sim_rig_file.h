// Rig directories: a text description "rig.txt", and per board one flash
// file (exactly 4 MiB, byte n = flash address n) and one chip-state file
// beside it ("<flash file>.state", sim_chip_state.h), both mapped into
// memory so that the files are the chip: every program using the rig sees
// the same flash, status register, semaphores and cores.
//
// rig.txt format (one statement a line; blank lines and lines whose first
// non-blank character is '#' are ignored; at most 512 characters a line,
// 64 KiB a file; numbers decimal or 0x-hexadecimal):
//
//   board NAME                 starts a board (at most 4; NAME: letters, digits, '_' '-', <= 32)
//     type N                   board type (informational: the flash holds the record the tools read)
//     flash FILE               flash file in the rig directory (required; a plain file name)
//     core_hz N                core clock in Hz (free-running counter rate), default 500000000
//     counter_start N          counter value at virtual time 0, default 0
//     counter_read_ticks N     ticks each counter read adds (request time), default 100
//     chip_revision N          register 0x06100008, default 3
//     mem_divider N            register 0x09300024, default 0
//     ddr N / qdr N            registers 0x06200000 / 0x07D00000, default 0x10 / 0x1
//     icache N / dcache N      registers 0x0760004C / 0x0750004C, default 0 / 0
//     running_fw A B C         registers 0x08202150 / 54 / 58, default 3 4 120
//     window INDEX VALUE       indexed window value (INDEX 0-15), default 0xA0 + INDEX
//     temperature N            DS75 reading in degrees C (may be negative), default 45
//     i2c_busy_reads N         I2C status reads that show busy after each start, default 2
//     sector_erase_busy_polls N / bulk_erase_busy_polls N / status_write_busy_polls N
//                              read-status polls that show busy after the command, default 3 / 5 / 1
//     flash_status N           flash status register at start (bits 2-7), default 0x08
//     lock_grant N             value a granting lock acquire read returns, default 1
//     register ADDRESS VALUE   any other register's initial value (at most 64 a board)
//   port DEVICE                starts a port of the current board on device number DEVICE (0-3)
//     number N                 port number reported by command 21 (0-255; 255 = none), default 0
//     mac XX:XX:XX:XX:XX:XX    MAC address reported by command 101
//     name TEXT                adapter name (rest of the line, 1-255 characters)
//     result TEST_ID CODE      result code of test id 8, 10-15 (default 0)
//
// Board statements may follow its ports. A description without a board is a
// machine without an adapter. Every board needs a flash file and
// at least one port; device numbers are unique across the rig.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sim_rig_config.h"

namespace cvsim {

inline constexpr const char* kRigDescriptionName = "rig.txt";
inline constexpr std::size_t kRigMaxLine = 512;
inline constexpr std::size_t kRigMaxFile = 65536;

// Parses a description. On failure returns false with *error as
// "rig.txt line N: ..." (or a whole-file reason).
bool parse_rig_description(std::string_view text, RigConfig* config, std::string* error);
// Writes a description that parse_rig_description reads back to the same config
// (image content excepted).
std::string format_rig_description(const RigConfig& config);

// Reads <directory>/rig.txt into *config.
bool read_rig_description(const std::string& directory, RigConfig* config, std::string* error);

// The chip-state file of a board whose flash file is `flash_file`.
std::string chip_state_file_name(const std::string& flash_file);

// Creates (or overwrites) a rig directory: each board's flash file built
// from its ImageConfig (image_config_for) and its chip state at power-on,
// then rig.txt. Boards without a flash file name get "<name>.flash".
bool create_rig_directory(const RigConfig& config, const std::string& directory, std::string* error);

// The path of a file inside a directory.
std::string join_path(const std::string& directory, const std::string& file);

}  // namespace cvsim
