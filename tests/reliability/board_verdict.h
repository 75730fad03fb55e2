// The checks of a board of a ServiceBench rig, on its flash as its file
// holds it or on a file that claims to be a copy of it: does it verify,
// does it hold the board's own identity, does it carry another board's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service_bench.h"

namespace cv::reliability {

using Flash = std::vector<std::uint8_t>;

// A whole 4 MiB flash whose every sector matches the digest table.
bool flash_verifies(const Flash& flash);

// "" when `flash` holds `board`'s serial number and reserved area, in each
// port's MAC slot the board's address or the one set-mac writes, and every
// other slot as it was; else what differs.
std::string identity_problem(const Flash& flash, const BoardUnderTest& board);

// True when port `port`'s MAC slot holds `mac`.
bool slot_holds(const Flash& flash, int port, const cvsim::MacAddress& mac);

// Which board carries which part of another's identity (the other's
// serial number, reserved area, or a MAC address it had or was given), or "".
std::string identity_moved(const std::vector<Flash>& flashes, const std::vector<BoardUnderTest>& boards);

}  // namespace cv::reliability
