// An in-memory simulated rig holding a clone of one real board: the same
// board type, the same ports (device numbers, port numbers, MAC addresses,
// adapter names) and a copy of the board's flash. Its transport reaches
// this clone only, so clones can live side by side.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transport.h"

namespace cv {

struct ClonePort {
    int device = 0;
    int port_number = 0;
    std::array<std::uint8_t, 6> mac{};
    std::string name;
};

struct CloneDescription {
    std::uint32_t board_type = 0;
    std::vector<ClonePort> ports;
    const std::uint8_t* flash = nullptr;  // 4 MiB, copied
    // Every sector and bulk erase of the clone hangs (a test hook).
    bool erase_fault = false;
};

class CloneRig {
public:
    // nullptr with *error when the description does not make a rig.
    static std::unique_ptr<CloneRig> make(const CloneDescription& description, std::string* error);
    ~CloneRig();
    CloneRig(const CloneRig&) = delete;
    CloneRig& operator=(const CloneRig&) = delete;

    // The transport that reaches this clone while it lives.
    Transport transport() const;
    // The clone's flash as it is now (4 MiB).
    const std::uint8_t* flash() const;

private:
    struct Parts;
    explicit CloneRig(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace cv
