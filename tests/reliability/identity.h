// A board's identity: the data of sector 62 that exists nowhere else
// (serial number, MAC address slots, reserved area), and the checks that
// tell whether it stayed on its board and on no other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cv::reliability {

struct BoardIdentity {
    std::vector<std::uint8_t> serial;
    std::vector<std::uint8_t> mac_slots;
    std::vector<std::uint8_t> reserved;
    friend bool operator==(const BoardIdentity&, const BoardIdentity&) = default;
};

// The identity inside `bytes`, which hold flash bytes from address `base`.
BoardIdentity identity_in(const std::uint8_t* bytes, std::uint32_t base);

// What differs between `was` and `is`, e.g. "MAC slots from byte 8"; empty
// when nothing does.
std::string identity_damage(const BoardIdentity& was, const BoardIdentity& is);

// The parts of `theirs` (another board's identity) that a board now holding
// `now` carries instead of its own `own`, e.g. "serial number, MAC slot 0";
// empty when it carries none.
std::string identity_taken_from(const BoardIdentity& now, const BoardIdentity& own, const BoardIdentity& theirs);

}  // namespace cv::reliability
