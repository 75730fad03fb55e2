/*
 * Maps each byte to the wide character with the same code and back, so any text of bytes 0x00 to
 * 0xFF survives a round trip.
 */
#include "text_convert.h"

namespace {
constexpr wchar_t kByteMax = 0xFF;
}

std::wstring WidenBytes(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    // Casting through unsigned char first keeps bytes from 0x80 up positive rather than
    // sign-extended.
    for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::string NarrowBytes(const std::wstring& text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) narrow.push_back(c <= kByteMax ? static_cast<char>(c) : '?');
    return narrow;
}
