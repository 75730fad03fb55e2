/*
 * Helpers over the flash records held as little-endian bytes: 32-bit and text field access, and
 * decoders that turn raw fields and register values into the texts the board report prints or
 * stores. Each works on the spans or values passed in, and only print_mac_bytes writes output, to
 * the session's stream.
 */
#include "board_records.h"

#include <algorithm>
#include <cstdio>

#include "little_endian.h"
#include "session.h"

namespace cv {

namespace {

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kLastPrintable = 0x7E;

// The 32-byte serial field of the user area; serial_is_valid, serial_field and serial_text all
// read through it.
std::span<const std::uint8_t> serial_bytes(std::span<const std::uint8_t> user_area) {
    return user_area.subspan(kUaSerialNumber, kSerialNumberSize);
}

}  // namespace

std::uint32_t record_u32(std::span<const std::uint8_t> record, std::size_t offset) {
    return get_u32(record.data(), offset);
}

void store_u32(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value) {
    put_u32(record.data(), offset, value);
}

void words_to_bytes(std::span<const std::uint32_t> words, std::span<std::uint8_t> bytes) {
    // Stops at whichever runs out first and writes only whole words: 3 words into 10 bytes fill
    // bytes 0-7, since word 2 would need bytes 8-11, and bytes 8 and 9 are left as they were.
    for (std::size_t i = 0; i < words.size() && 4 * i + 3 < bytes.size(); ++i) {
        store_u32(bytes, 4 * i, words[i]);
    }
}

void store_text(std::span<std::uint8_t> record, std::size_t offset, std::size_t width,
                const std::string& text) {
    std::span<std::uint8_t> field = record.subspan(offset, width);
    // Clearing first leaves a NUL after the copied text and zeros after it; with width 4,
    // "Unknown" is stored as "Unk" and a NUL.
    std::fill(field.begin(), field.end(), std::uint8_t{0});
    std::size_t length = std::min(text.size(), width - 1);
    std::copy_n(text.begin(), length, field.begin());
}

const char* board_type_name(std::uint32_t code) {
    const BoardType* row = find_board_type(code);
    return row ? row->name : kUnknownText;
}

bool serial_is_valid(std::span<const std::uint8_t> user_area) {
    // Bytes after the first NUL are not checked: "AB" and a NUL is valid whatever follows, while a
    // control byte before the NUL, or 32 printable bytes with no NUL, is invalid.
    for (std::uint8_t byte : serial_bytes(user_area)) {
        if (byte == 0) return true;
        if (byte < kFirstPrintable || byte > kLastPrintable) return false;
    }
    return false;  // no NUL within the field
}

std::string serial_field(std::span<const std::uint8_t> user_area) {
    std::span<const std::uint8_t> bytes = serial_bytes(user_area);
    auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

std::string serial_text(std::span<const std::uint8_t> user_area) {
    return serial_is_valid(user_area) ? serial_field(user_area) : std::string("INVALID");
}

std::string version_text(std::uint32_t word) {
    Version v = decode_version(word);
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.sub);
}

MacAddress mac_from_slot(std::span<const std::uint8_t> user_area, std::size_t port) {
    // Each slot starts kUaMacSlotSize bytes after the one before; its six bytes are reversed, so a
    // slot holding 66 55 44 33 22 11 gives 11:22:33:44:55:66.
    std::span<const std::uint8_t> slot = user_area.subspan(kUaMacSlots + kUaMacSlotSize * port, 6);
    MacAddress mac{};
    std::reverse_copy(slot.begin(), slot.end(), mac.begin());
    return mac;
}

void print_mac_bytes(Session& session, const MacAddress& mac) {
    for (std::size_t i = 0; i < mac.size(); ++i) {
        // A colon follows each of the first five bytes and a blank follows the last.
        std::fprintf(session.out, "%2.2X%s", unsigned(mac[i]), i + 1 < mac.size() ? ":" : " ");
    }
}

std::string mac_hex_text(const MacAddress& mac) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : mac) {
        // High nibble first, so byte 0x0A gives "0A".
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0xF];
    }
    return text;
}

std::uint32_t cache_status_code(std::uint32_t cache_check, std::uint32_t cache_control) {
    // Any nonzero cache-check field counts as a pass; the control register's disable bit then
    // picks one of the four codes.
    bool passed = cache_check != 0;
    bool disabled = (cache_control & kCacheDisabled) != 0;
    if (passed) return disabled ? kCacheDisabledOk : kCacheEnabledOk;
    return disabled ? kCacheDisabledNotOk : kCacheEnabledNotOk;
}

const char* cache_status_text(std::uint32_t code) {
    switch (code) {
        case kCacheEnabledOk: return "OK, Enabled";
        case kCacheDisabledOk: return "OK, But DISABLED!";
        case kCacheDisabledNotOk: return "NOT OK, Disabled";
        case kCacheEnabledNotOk: return "NOT OK, but ENABLED! DANGER!!!";
        default: return kUnknownText;
    }
}

const char* chip_revision_text(std::uint32_t revision_register, std::uint32_t qualifier) {
    // Only the low four bits count; values 1 and 6-15 read as "Unknown".
    switch (revision_register & kChipRevisionMask) {
        case 0: return "A0";
        case 2: return qualifier == kRevisionQualifierA2 ? "A2" : "A1";
        case 3: return "B0";
        case 4: return "C0";
        case 5: return "C1";
        default: return kUnknownText;
    }
}

}  // namespace cv
