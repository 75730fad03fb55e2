// The adapter's ROM controller, which drives the serial flash chip: one
// instruction at a time, started by writing its code and finished when the
// controller's done bit comes up.
#pragma once

#include <cstdint>

#include "flash_layout.h"
#include "registers.h"

namespace cv {

struct Session;

// Controller registers.
inline constexpr std::uint32_t kRomStatusRegister = reg::kRomStatus;
inline constexpr std::uint32_t kRomInstructionRegister = reg::kRomInstruction;
inline constexpr std::uint32_t kRomAddressRegister = reg::kRomAddress;
inline constexpr std::uint32_t kRomWriteDataRegister = reg::kRomWriteData;
inline constexpr std::uint32_t kRomAddressBytesRegister = reg::kRomAddressBytes;
inline constexpr std::uint32_t kRomReadDataRegister = reg::kRomReadData;
inline constexpr std::uint32_t kRomDoneBit = reg::kRomDoneBit;

// Serial-flash instruction codes.
inline constexpr std::uint32_t kFlashWriteEnable = flash_op::kWriteEnable;
inline constexpr std::uint32_t kFlashWriteDisable = flash_op::kWriteDisable;
inline constexpr std::uint32_t kFlashReadStatus = flash_op::kReadStatus;
inline constexpr std::uint32_t kFlashWriteStatus = flash_op::kWriteStatus;
inline constexpr std::uint32_t kFlashSectorErase = flash_op::kSectorErase;
inline constexpr std::uint32_t kFlashBulkErase = flash_op::kBulkErase;

// Flash status register bits.
inline constexpr std::uint32_t kFlashStatusBusy = flash_status::kBusy;
inline constexpr std::uint32_t kFlashStatusProtect = flash_status::kProtect;

// Polling bounds: counts of reads, never time.
inline constexpr std::uint32_t kRomDonePolls = 20000000;
inline constexpr std::uint32_t kFlashReadyPasses = 20000001;

// Polls the controller's done bit; -1 after kRomDonePolls reads without it.
[[nodiscard]] std::int32_t wait_rom_done(Session& session);

// Reads the chip's status register until the busy bit clears; -1 when it
// stays busy for `passes` passes or the last pass's wait failed.
[[nodiscard]] std::int32_t wait_flash_ready(Session& session, std::uint32_t passes = kFlashReadyPasses);

// Reads the chip's status byte under the flash lock; 0 or -1. A failed read
// of the controller's data register is repeated, up to kStatusReadAttempts.
inline constexpr int kStatusReadAttempts = 3;
[[nodiscard]] std::int32_t read_flash_status(Session& session, std::uint32_t& status);


// Writes one instruction code to the controller (no wait); the write's
// status.
[[nodiscard]] std::int32_t rom_instruction(Session& session, std::uint32_t code);

// Sets the number of address bytes sent with the next instruction; the
// write's status.
[[nodiscard]] std::int32_t rom_address_bytes(Session& session, std::uint32_t count);

}  // namespace cv
