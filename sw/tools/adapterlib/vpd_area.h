// The three fields that the firmware update fills into the PCI Vital
// Product Data area of a ROM image in memory (flash 0x3E8C00): the port-0
// MAC address as text, a date code derived from the serial number, and the
// RV checksum.
#pragma once

#include <cstdint>

#include "flash_layout.h"

namespace cv {

inline constexpr std::uint8_t kVpdIdentifierTag = 0x82;  // first byte of a VPD area
inline constexpr std::uint32_t kVpdMacText = vpd::kMacText;
inline constexpr std::uint32_t kVpdDateCode = vpd::kDateCode;
inline constexpr std::uint32_t kVpdChecksum = vpd::kChecksum;

// True when the image's VPD area begins with the identifier-string tag.
bool image_has_vpd(const std::uint8_t* image);

// Fills the MAC text (slot 0), the date code (serial characters 3 and 4)
// and the checksum of the image's VPD area.
void update_vpd_area(std::uint8_t* image);

}  // namespace cv
