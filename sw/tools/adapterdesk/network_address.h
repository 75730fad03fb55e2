// The network-address setting of a port as the Information page shows it.
#pragma once

#include <string>

namespace desk {

inline constexpr const wchar_t* kInvalidAddressText = L"Invalid";

// "Invalid" unless `value` is exactly twelve hexadecimal digits and not
// "ffffffffffff", "FFFFFFFFFFFF" or "000000000000"; otherwise the digits in
// pairs joined by ":", case kept: 0a1b2c3d4e5f gives 0a:1b:2c:3d:4e:5f.
std::wstring FormatNetworkAddress(const std::wstring& value);

}  // namespace desk
