#include "sim_flash_storage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sim_layout.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cvsim {

FlashStorage::~FlashStorage() { reset(); }

FlashStorage::FlashStorage(FlashStorage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      mapped_(std::exchange(other.mapped_, false)),
      owned_(std::move(other.owned_)),
      path_(std::move(other.path_)) {}

FlashStorage& FlashStorage::operator=(FlashStorage&& other) noexcept {
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        mapped_ = std::exchange(other.mapped_, false);
        owned_ = std::move(other.owned_);
        path_ = std::move(other.path_);
    }
    return *this;
}

void FlashStorage::reset() {
    if (mapped_ && data_ != nullptr) {
#ifdef _WIN32
        UnmapViewOfFile(data_);
#else
        munmap(data_, kFlashSize);
#endif
    }
    data_ = nullptr;
    mapped_ = false;
    owned_.reset();
}

FlashStorage FlashStorage::in_memory(const std::uint8_t* initial) {
    FlashStorage storage;
    storage.owned_ = std::make_unique<std::uint8_t[]>(kFlashSize);
    storage.data_ = storage.owned_.get();
    if (initial != nullptr)
        std::memcpy(storage.data_, initial, kFlashSize);
    else
        std::memset(storage.data_, 0xFF, kFlashSize);
    return storage;
}

#ifdef _WIN32

static std::string win_error_text(const char* what, const std::string& path) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " (error %lu)", static_cast<unsigned long>(GetLastError()));
    return std::string(what) + " " + path + buffer;
}

FlashStorage FlashStorage::map_file(const std::string& path, std::string* error) {
    FlashStorage storage;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = win_error_text("cannot open flash file", path);
        return storage;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart != LONGLONG(kFlashSize)) {
        if (error) *error = "flash file " + path + " is not exactly 4194304 bytes";
        CloseHandle(file);
        return storage;
    }
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, kFlashSize, nullptr);
    if (mapping == nullptr) {
        if (error) *error = win_error_text("cannot map flash file", path);
        CloseHandle(file);
        return storage;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kFlashSize);
    CloseHandle(mapping);  // the view keeps the mapping and the file alive
    CloseHandle(file);
    if (view == nullptr) {
        if (error) *error = win_error_text("cannot map flash file", path);
        return storage;
    }
    storage.data_ = static_cast<std::uint8_t*>(view);
    storage.mapped_ = true;
    storage.path_ = path;
    return storage;
}

#else

FlashStorage FlashStorage::map_file(const std::string& path, std::string* error) {
    FlashStorage storage;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot open flash file " + path + ": " + std::strerror(errno);
        return storage;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != off_t(kFlashSize)) {
        if (error) *error = "flash file " + path + " is not a regular file of exactly 4194304 bytes";
        ::close(fd);
        return storage;
    }
    void* view = ::mmap(nullptr, kFlashSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);  // the mapping stays valid
    if (view == MAP_FAILED) {
        if (error) *error = "cannot map flash file " + path + ": " + std::strerror(errno);
        return storage;
    }
    storage.data_ = static_cast<std::uint8_t*>(view);
    storage.mapped_ = true;
    storage.path_ = path;
    return storage;
}

#endif

bool write_whole_file(const std::string& path, const void* data, std::size_t size, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::size_t written = std::fwrite(data, 1, size, file);
    const bool closed = std::fclose(file) == 0;
    if (written != size || !closed) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace cvsim
