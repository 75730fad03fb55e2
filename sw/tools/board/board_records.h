// The two board records kept in flash (board information in sector 0, the
// user area in sector 62), the board summary record handed to the desktop
// tool, and the small decoders built on them: board types, serial number,
// version words, MAC slots, cache status and chip revision.
//
// Records are held as little-endian bytes, exactly as they lie in flash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "board_types.h"
#include "flash_layout.h"
#include "registers.h"
#include "version_word.h"

namespace cv {

struct Session;

// ---- Board-information record (flash 0x4000, 77 words) --------------------

inline constexpr std::uint32_t kBoardInfoWords = kBoardInfoSize / kFlashWordSize;  // 77

inline constexpr std::size_t kBiBoardRevision = board_info::kRevision;
inline constexpr std::size_t kBiBoardType = board_info::kBoardType;
inline constexpr std::size_t kBiRevisionQualifier = board_info::kRevisionQualifier;
inline constexpr std::size_t kBiCacheCheck = board_info::kCacheCheck;
inline constexpr std::size_t kBiCrystalMhz = board_info::kCrystalMhz;
inline constexpr std::size_t kBiDdrSizeCode = board_info::kDdrCode;
inline constexpr std::size_t kBiQdrSizeCode = board_info::kQdrCode;

using BoardInfoRecord = std::array<std::uint8_t, kBoardInfoSize>;

// ---- User-area record (flash 0x3E8000, 528 words) --------------------------

inline constexpr std::size_t kUaFirmwareVersion = user_area::kFirmwareVersion;
inline constexpr std::size_t kUaMacSlots = user_area::kMacSlots;
inline constexpr std::size_t kUaMacSlotSize = user_area::kMacSlotSize;
inline constexpr std::size_t kUaMacSlotCount = user_area::kMacSlotCount;
inline constexpr std::size_t kUaSerialNumber = user_area::kSerial;
inline constexpr std::size_t kSerialNumberSize = user_area::kSerialSize;
inline constexpr std::size_t kUaBootRomVersion = user_area::kBootRomVersion;

using UserAreaRecord = std::array<std::uint8_t, kUserAreaSize>;

// ---- Board summary record (337 bytes, filled by the adapterlib report) ----

inline constexpr std::size_t kBoardSummarySize = 0x151;
inline constexpr std::size_t kBsSerial = 0x000;          // 32 bytes of text
inline constexpr std::size_t kBsChipRevision = 0x020;    // 4 bytes of text
inline constexpr std::size_t kBsChipRevisionSize = 4;
inline constexpr std::size_t kBsBoardName = 0x024;       // 256 bytes of text
inline constexpr std::size_t kBsBoardNameSize = 256;
inline constexpr std::size_t kBsCoreClockMhz = 0x124;
inline constexpr std::size_t kBsMemClockMhz = 0x128;
inline constexpr std::size_t kBsCrystalMhz = 0x12C;
inline constexpr std::size_t kBsDdrSizeCode = 0x130;     // the code, not megabytes
inline constexpr std::size_t kBsQdrSizeMb = 0x134;
inline constexpr std::size_t kBsIcacheStatus = 0x138;
inline constexpr std::size_t kBsDcacheStatus = 0x13C;
inline constexpr std::size_t kBsFirmwareMajor = 0x140;   // 1 byte
inline constexpr std::size_t kBsFirmwareMinor = 0x141;   // 1 byte
inline constexpr std::size_t kBsFirmwareSub = 0x142;     // 2 bytes
inline constexpr std::size_t kBsMacText = 0x144;         // 12 hex digits and a NUL
inline constexpr std::size_t kBsMacTextSize = 13;

using BoardSummaryRecord = std::array<std::uint8_t, kBoardSummarySize>;

// ---- Chip registers read for the board report -----------------------------

inline constexpr std::uint32_t kRegChipRevision = reg::kChipRevision;
inline constexpr std::uint32_t kChipRevisionMask = 0xF;
inline constexpr std::uint32_t kRegCoreCounter = reg::kCounter;
inline constexpr std::uint32_t kRegMemClockDivider = reg::kMemClockDivider;
inline constexpr std::uint32_t kMemClockDividerMask = 0xF;
inline constexpr std::uint32_t kRegDdrControl = reg::kDdrControl;
inline constexpr std::uint32_t kDdrEccEnabled = 0x10;
inline constexpr std::uint32_t kRegQdrControl = reg::kQdrControl;
inline constexpr std::uint32_t kQdrEccEnabled = 0x1;
inline constexpr std::uint32_t kRegIcacheControl = reg::kIcacheControl;
inline constexpr std::uint32_t kRegDcacheControl = reg::kDcacheControl;
inline constexpr std::uint32_t kCacheDisabled = 0x8;
inline constexpr std::uint32_t kRegFirmwareMajor = reg::kRunningFwMajor;
inline constexpr std::uint32_t kRegFirmwareMinor = reg::kRunningFwMinor;
inline constexpr std::uint32_t kRegFirmwareSub = reg::kRunningFwSub;

// ---- Record access ---------------------------------------------------------

// Little-endian 32-bit field of a record held as bytes.
std::uint32_t record_u32(std::span<const std::uint8_t> record, std::size_t offset);
void store_u32(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value);

// Lays flash words out as the bytes they hold (word i -> bytes 4i..4i+3).
void words_to_bytes(std::span<const std::uint32_t> words, std::span<std::uint8_t> bytes);

// Copies `text` and its NUL into the field [offset, offset + width) and
// clears the rest of the field. The text is cut to width - 1 characters so
// that nothing is written past the field.
void store_text(std::span<std::uint8_t> record, std::size_t offset, std::size_t width,
                const std::string& text);

// ---- Board types ------------------------------------------------------------

// The table, find_board_type and board_port_count are in board_types.h.
inline constexpr const char* kUnknownText = "Unknown";

// Name of `code`, "Unknown" when it is not in the table.
const char* board_type_name(std::uint32_t code);

// ---- Serial number ---------------------------------------------------------

// Valid when a NUL lies within the 32 bytes and every byte before it is
// printable (0x20-0x7E). An empty text is valid.
bool serial_is_valid(std::span<const std::uint8_t> user_area);
// The serial number when valid, otherwise "INVALID".
std::string serial_text(std::span<const std::uint8_t> user_area);
// The serial field as text, up to its NUL and at most 32 bytes.
std::string serial_field(std::span<const std::uint8_t> user_area);

// ---- Version word ------------------------------------------------------------

// kNoVersion, Version and decode_version are in version_word.h.
// "major.minor.sub" in decimal.
std::string version_text(std::uint32_t word);

// ---- MAC address slots ----------------------------------------------------

using MacAddress = std::array<std::uint8_t, 6>;

// The MAC address in slot `port` (0-127), first transmitted byte first:
// the slot holds the six bytes in reverse order.
MacAddress mac_from_slot(std::span<const std::uint8_t> user_area, std::size_t port);
// Prints the six bytes as "XX:XX:XX:XX:XX:XX " on standard output.
void print_mac_bytes(Session& session, const MacAddress& mac);
// Twelve upper-case hex digits, first byte first.
std::string mac_hex_text(const MacAddress& mac);

// ---- Cache status -----------------------------------------------------------

enum CacheStatus : std::uint32_t {
    kCacheEnabledOk = 0,
    kCacheDisabledOk = 1,
    kCacheDisabledNotOk = 2,
    kCacheEnabledNotOk = 3,
};

// Code from the board record's cache-check field and the cache's control
// register (bit 3 set = cache disabled).
std::uint32_t cache_status_code(std::uint32_t cache_check, std::uint32_t cache_control);
// Console text of a code 0-3.
const char* cache_status_text(std::uint32_t code);

// ---- Chip revision ---------------------------------------------------------

inline constexpr std::uint32_t kRevisionQualifierA2 = 3;

// Text of the chip-revision register's low four bits; revision 2 reads as
// "A2" when the board record's qualifier is 3, else "A1".
const char* chip_revision_text(std::uint32_t revision_register, std::uint32_t qualifier);

}  // namespace cv
