// Where a simulated flash array lives: in process memory (the built-in rig)
// or in a rig's flash file mapped into memory (MAP_SHARED on POSIX, a file
// mapping on Windows). A mapped file IS the flash: every change lands in it
// at once, a second process mapping the same file sees it, and a process
// that dies leaves exactly what a power cut would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace cvsim {

class FlashStorage {
public:
    FlashStorage() = default;
    ~FlashStorage();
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
    bool mapped() const { return mapped_; }
    const std::string& path() const { return path_; }

private:
    void reset();

    std::uint8_t* data_ = nullptr;
    bool mapped_ = false;
    std::unique_ptr<std::uint8_t[]> owned_;
    std::string path_;
};

// Writes `size` bytes to a new or truncated file; false and *error on failure.
bool write_whole_file(const std::string& path, const void* data, std::size_t size, std::string* error);

}  // namespace cvsim
