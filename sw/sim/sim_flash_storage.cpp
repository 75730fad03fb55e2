/*
 * Keeps the flash array either in an owned heap buffer or in a shared file mapping, and gives both
 * out through the single data_ pointer, so callers use them alike. Moving hands the pointer over
 * and leaves the source with a null data_, so it is no longer valid.
 */
#include "sim_flash_storage.h"

#include <cstring>
#include <utility>

#include "sim_layout.h"

namespace cvsim {

FlashStorage::FlashStorage(FlashStorage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), owned_(std::move(other.owned_)), file_(std::move(other.file_)) {}

FlashStorage& FlashStorage::operator=(FlashStorage&& other) noexcept {
    if (this != &other) {
        data_ = std::exchange(other.data_, nullptr);
        owned_ = std::move(other.owned_);
        file_ = std::move(other.file_);
    }
    return *this;
}

FlashStorage FlashStorage::in_memory(const std::uint8_t* initial) {
    FlashStorage storage;
    storage.owned_ = std::make_unique<std::uint8_t[]>(kFlashSize);
    storage.data_ = storage.owned_.get();
    // Without an initial image the array starts erased, every byte 0xFF. With one, exactly
    // kFlashSize bytes are copied from it, so it must be that long.
    if (initial != nullptr)
        std::memcpy(storage.data_, initial, kFlashSize);
    else
        std::memset(storage.data_, 0xFF, kFlashSize);
    return storage;
}

FlashStorage FlashStorage::map_file(const std::string& path, std::string* error) {
    FlashStorage storage;
    storage.file_ = MappedFile::map(path, kFlashSize, "flash file", error);
    storage.data_ = static_cast<std::uint8_t*>(storage.file_.data());
    return storage;
}

}  // namespace cvsim
