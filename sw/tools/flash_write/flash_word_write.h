// One flash word written through the request channel. It lives with the
// flash rewrites, so that a program that never writes the flash does not
// carry it.
#pragma once

#include <cstdint>

namespace cv {

struct Session;

[[nodiscard]] std::int32_t write_flash_word(Session& session, std::uint32_t address, std::uint32_t value);

}  // namespace cv
