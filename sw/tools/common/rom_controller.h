// The adapter's ROM controller, which drives the serial flash chip: one
// instruction at a time, started by writing its code and finished when the
// controller's done bit comes up.
#pragma once

#include <cstdint>

namespace cv {

// Controller registers.
inline constexpr std::uint32_t kRomStatusRegister = 0x09300004;
inline constexpr std::uint32_t kRomInstructionRegister = 0x09310004;
inline constexpr std::uint32_t kRomAddressRegister = 0x09310008;
inline constexpr std::uint32_t kRomWriteDataRegister = 0x0931000C;
inline constexpr std::uint32_t kRomAddressBytesRegister = 0x09310010;
inline constexpr std::uint32_t kRomReadDataRegister = 0x09310018;
inline constexpr std::uint32_t kRomDoneBit = 0x2;

// Serial-flash instruction codes.
inline constexpr std::uint32_t kFlashWriteEnable = 0x06;
inline constexpr std::uint32_t kFlashWriteDisable = 0x04;
inline constexpr std::uint32_t kFlashReadStatus = 0x05;
inline constexpr std::uint32_t kFlashWriteStatus = 0x01;
inline constexpr std::uint32_t kFlashSectorErase = 0xD8;
inline constexpr std::uint32_t kFlashBulkErase = 0xC7;

// Flash status register bits.
inline constexpr std::uint32_t kFlashStatusBusy = 0x1;
inline constexpr std::uint32_t kFlashStatusProtect = 0x8;

// Polling bounds: counts of reads, never time.
inline constexpr std::uint32_t kRomDonePolls = 20000000;
inline constexpr std::uint32_t kFlashReadyPasses = 20000001;

// Polls the controller's done bit; -1 after kRomDonePolls reads without it.
[[nodiscard]] std::int32_t wait_rom_done();

// Reads the chip's status register until the busy bit clears; -1 when it
// stays busy for kFlashReadyPasses passes or the last pass's wait failed.
[[nodiscard]] std::int32_t wait_flash_ready();

// Reads the chip's status byte under the flash lock; 0 or -1. A failed read
// of the controller's data register is repeated, up to kStatusReadAttempts.
inline constexpr int kStatusReadAttempts = 3;
[[nodiscard]] std::int32_t read_flash_status(std::uint32_t& status);

// Write enable, then writes `value` to the chip's status register and waits
// until the chip is ready; 0 or -1 (also when a request of it failed). Takes
// no lock.
[[nodiscard]] std::int32_t write_flash_status(std::uint32_t value);

// Address bytes 0, the write-enable instruction and the wait for it; the
// wait's result (an instruction that did not reach the controller shows
// there too).
[[nodiscard]] std::int32_t send_write_enable();

// Writes one instruction code to the controller (no wait); the write's
// status.
[[nodiscard]] std::int32_t rom_instruction(std::uint32_t code);

// Sets the number of address bytes sent with the next instruction; the
// write's status.
[[nodiscard]] std::int32_t rom_address_bytes(std::uint32_t count);

}  // namespace cv
