// Where a simulated flash array lives: in process memory (the built-in rig)
// or in a rig's flash file mapped into memory (sim_mapped_file.h). A mapped
// file IS the flash: every change lands in it at once, a second process
// mapping the same file sees it, and a process that dies leaves exactly
// what a power cut would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim_mapped_file.h"

namespace cvsim {

class FlashStorage {
public:
    FlashStorage() = default;
    FlashStorage(FlashStorage&& other) noexcept;
    FlashStorage& operator=(FlashStorage&& other) noexcept;
    FlashStorage(const FlashStorage&) = delete;
    FlashStorage& operator=(const FlashStorage&) = delete;

    // 4 MiB in memory, erased (0xFF), or a copy of `initial` (4 MiB) when given.
    static FlashStorage in_memory(const std::uint8_t* initial = nullptr);
    // Maps an existing file of exactly 4 MiB for reading and writing. On
    // failure returns an empty storage and sets *error.
    static FlashStorage map_file(const std::string& path, std::string* error);

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    bool valid() const { return data_ != nullptr; }
    bool mapped() const { return file_.valid(); }
    const std::string& path() const { return file_.path(); }

private:
    std::uint8_t* data_ = nullptr;
    std::unique_ptr<std::uint8_t[]> owned_;
    MappedFile file_;
};

}  // namespace cvsim
