// Feeds MAC address texts. Input: adapter index (signed byte), rig choice
// (odd: one Four 1G board whose ports report the port numbers 200 and
// 0xFF), then the text. parse_mac_text and the desktop tool's address texts
// read it; SetMacAddr writes an accepted one on a fresh rig. A text is
// accepted exactly when it is twelve hexadecimal digits; a refused write
// leaves every flash as it was; a successful one changes the bound port's
// slot and nothing of the VPD or reserved area, and the flash still
// verifies.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "adapterlib.h"
#include "device_texts.h"
#include "flash_layout.h"
#include "fuzz_support.h"
#include "info_texts.h"
#include "mac_programming.h"
#include "record_fields.h"
#include "result_codes.h"
#include "session.h"
#include "sim_digest.h"

namespace {

using cv::fuzz::require;
using cv::fuzz::RigLayout;

constexpr std::uint32_t kMacSlots = cv::kUserAreaAddress + 0x418;
constexpr std::uint32_t kMacSlotSize = 8;
constexpr std::uint32_t kUserAreaEnd = cv::kUserAreaAddress + cv::kUserAreaSize;

bool twelve_hex_digits(const std::string& text) {
    if (text.size() != cv::kMacTextLength) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string upper_hex(const cv::MacAddress& mac) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::string upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// True when parse_mac_text accepts the text (in a Session of its own: no
// device is needed to parse).
bool check_texts(const std::string& text, const std::uint8_t* raw, std::size_t raw_size) {
    cv::Session session;
    cv::MacAddress mac{};
    const std::int32_t parsed = cv::parse_mac_text(session, text.c_str(), mac);
    require(parsed == 0 || parsed == -1, "parse_mac_text gave " + std::to_string(parsed));
    require((parsed == 0) == twelve_hex_digits(text), "parse_mac_text accepted or refused the wrong text");
    if (parsed == 0) require(upper_hex(mac) == upper(text), "parse_mac_text read other bytes than written");

    const std::wstring shown = desk::format_network_address(desk::widen_bytes(text));
    require(shown == desk::kInvalidAddressText || shown.size() == 17, "network address text of odd length");
    const std::wstring hardware =
        desk::hardware_mac_text(std::span<const char>(reinterpret_cast<const char*>(raw), raw_size));
    require(hardware == desk::kBadMacText || hardware.size() <= 17, "hardware MAC text too long");
    return parsed == 0;
}

// The device bind_adapter settles on for `index`.
int bound_device(cvsim::Rig& rig, int index) {
    if (index >= 0 && index < 4 && rig.port(index) != nullptr) return index;
    if (rig.port(0) != nullptr) return 0;
    for (int device = 1; device < 4; ++device)
        if (rig.port(device) != nullptr) return device;
    return -1;
}

void check_written(cv::Session& session, cvsim::Rig& rig, RigLayout layout, int index, const std::string& text) {
    const int device = bound_device(rig, index);
    require(device >= 0, "SetMacAddr succeeded without a device");
    const cvsim::Port& port = *rig.port(device);
    const std::uint32_t slot = kMacSlots + kMacSlotSize * port.port_number;
    require(slot + 6 <= kUserAreaEnd, "SetMacAddr wrote a slot outside the user area (port number " +
                                          std::to_string(port.port_number) + ")");
    cv::MacAddress mac{};
    static_cast<void>(cv::parse_mac_text(session, text.c_str(), mac));
    const std::uint8_t* flash = port.board->flash_data();
    for (std::size_t k = 0; k < mac.size(); ++k)
        require(flash[slot + k] == mac[mac.size() - 1 - k], "the slot does not hold the address written");
    const std::uint8_t* before = cv::fuzz::original_flash(layout, port.board_index).data();
    require(std::memcmp(flash + cv::kVpdAddress, before + cv::kVpdAddress, cv::kVpdSize) == 0, "VPD area changed");
    require(std::memcmp(flash + cv::kReservedAddress, before + cv::kReservedAddress, cv::kReservedSize) == 0,
            "reserved area changed");
    require(cvsim::verify_digest_table(flash) == 0, "the flash does not verify after a MAC write");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::fuzz::prepare_rigs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cv::fuzz::InputReader input(data, size);
    const int index = std::int8_t(input.byte());
    const RigLayout layout = (input.byte() & 1) != 0 ? RigLayout::kOddPorts : RigLayout::kDefault;
    const std::string raw = input.rest();
    const std::string text = cv::fuzz::text_of(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    // SetMacAddr reads the text only through parse_mac_text, after checking
    // the adapter: a refused text would only repeat that check.
    if (!check_texts(text, reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size())) return 0;

    cv::fuzz::OneInput frame;
    cvsim::Rig& rig = cv::fuzz::fresh_rig(layout);
    const std::int32_t result = SetMacAddr(index, text.c_str());
    cv::fuzz::expect_boards_safe("SetMacAddr");
    if (result == 0) {
        check_written(frame.session(), rig, layout, index, text);
        return 0;
    }
    // Without flash faults only a refusal can stop the write.
    require(result == -1 || result == cv::result::kMacRefused, "SetMacAddr gave " + std::to_string(result));
    for (int board = 0; board < rig.board_count(); ++board)
        cv::fuzz::expect_flash_unchanged(layout, board, "a refused SetMacAddr");
    return 0;
}
