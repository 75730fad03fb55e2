// Geometry and register map of the simulated Corvel adapter, taken from the
// protocol library (flash layout, record offsets, serial-flash codes and
// status bits, chip registers, request commands), plus the simulator's own
// limits and value types. Named constants only; no behaviour.
#pragma once

#include <cstdint>

#include "flash_layout.h"
#include "little_endian.h"
#include "registers.h"
#include "request_block.h"
#include "version_word.h"

namespace cvsim {

// "For ever" in every count that the simulator takes (hold counts, busy
// counts, fault repetitions).
inline constexpr std::uint32_t kForever = 0xFFFFFFFFu;

inline constexpr int kMaxDevices = 4;  // device numbers 0-3
inline constexpr int kMaxBoards = 4;
inline constexpr int kCoreCount = 4;

// ---- flash geometry, layout and registers: the adapter's own -------------
// The protocol library holds them; the simulator uses them under its own
// namespace (sector numbers are unsigned here).
inline constexpr std::uint32_t kFlashSize = cv::kFlashSize;
inline constexpr std::uint32_t kSectorSize = cv::kSectorSize;
inline constexpr unsigned kSectorCount = unsigned(cv::kSectorCount);

using cv::kBoardInfoAddress;
using cv::kBoardInfoSize;
using cv::kOptionalSectorAddress;
inline constexpr unsigned kUserSector = unsigned(cv::kUserSector);
using cv::kUserSectorAddress;
using cv::kUserAreaAddress;
using cv::kUserAreaSize;
using cv::kVpdAddress;
using cv::kVpdSize;
using cv::kReservedAddress;
using cv::kReservedSize;
using cv::kBootCopyAddress;

namespace board_info = cv::board_info;
namespace user_area = cv::user_area;
namespace vpd = cv::vpd;
namespace op = cv::flash_op;
namespace status_bit = cv::flash_status;
namespace reg = cv::reg;

using cv::reg::kRomDoneBit;
using cv::reg::kI2cBusyBit;
using cv::reg::kI2cStartRead;
using cv::reg::kDs75Address;

using cv::kFirstTestId;
using cv::kLastTestId;
using cv::is_test_id;

// ---- little-endian words on byte arrays ------------------------------------
inline std::uint32_t load_le32(const std::uint8_t* p) { return cv::get_u32(p, 0); }
inline void store_le32(std::uint8_t* p, std::uint32_t v) { cv::put_u32(p, 0, v); }

// MAC address in transmission order (byte 0 first).
struct MacAddress {
    std::uint8_t bytes[6] = {0, 0, 0, 0, 0, 0};
    friend bool operator==(const MacAddress&, const MacAddress&) = default;
};

// A version as the simulator's configurations hold it; word() packs it.
struct Version {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t sub = 0;
    constexpr std::uint32_t word() const {
        return cv::version_word(major, minor, sub);
    }
    friend bool operator==(const Version&, const Version&) = default;
};

}  // namespace cvsim
