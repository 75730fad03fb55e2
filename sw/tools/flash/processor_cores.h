// Halting and restarting the adapter's four embedded processor cores around
// a flash rewrite.
#pragma once

#include <cstdint>

#include "registers.h"

namespace cv {

struct Session;

inline constexpr int kCoreCount = 4;
inline constexpr std::uint32_t kCoreRegisterStride = reg::kCoreStride;
inline constexpr std::uint32_t kCoreHaltRegister = reg::kCoreHalt0;        // write 1 to halt
inline constexpr std::uint32_t kCoreControlRegister = reg::kCoreControl0;  // write back to restart

inline constexpr std::uint32_t core_register(std::uint32_t base, int core) {
    return base + std::uint32_t(core) * kCoreRegisterStride;
}

// Prints its notice and halts cores 0 to 3.
void take_offline(Session& session);


}  // namespace cv
