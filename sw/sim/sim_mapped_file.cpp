/*
 * Maps an existing file of an exact size into memory for reading and writing, and creates new
 * files in one step so they never appear half-written. There are Windows and POSIX versions of the
 * same calls. A MappedFile owns one view. Moving it hands the view over, and reset or destruction
 * unmaps it. create_file_once writes the content under a temporary name first, then links it in
 * under the final name only if that name does not exist yet.
 */
#include "sim_mapped_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cvsim {

MappedFile::~MappedFile() { reset(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      path_(std::move(other.path_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The view already held is released first so that it is not leaked when replaced.
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        path_ = std::move(other.path_);
    }
    return *this;
}

namespace {

std::string exact_size_text(const char* what, const std::string& path, std::size_t size) {
    return std::string(what) + " " + path + " is not a regular file of exactly " + std::to_string(size) + " bytes";
}

// A name beside `path` that no other process or call uses.
std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    // The process id separates processes, and the atomic counter separates calls within one
    // process, including calls made at once from several threads.
    return path + ".tmp" + std::to_string(pid) + "_" + std::to_string(counter++);
}

}  // namespace

#ifdef _WIN32

static std::string win_error_text(const char* what, const std::string& path) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " (error %lu)", static_cast<unsigned long>(GetLastError()));
    return std::string(what) + " " + path + buffer;
}

void MappedFile::reset() {
    if (data_ != nullptr) UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
}

MappedFile MappedFile::map(const std::string& path, std::size_t size, const char* what, std::string* error) {
    MappedFile mapped;
    // The share flags let other processes open, map or delete the same file while this one has it
    // open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = win_error_text((std::string("cannot open ") + what).c_str(), path);
        return mapped;
    }
    LARGE_INTEGER file_size{};
    // Only a file of exactly the requested size is accepted. The mapping below would otherwise
    // grow a short file or cover only part of a long one.
    if (!GetFileSizeEx(file, &file_size) || file_size.QuadPart != LONGLONG(size)) {
        if (error) *error = exact_size_text(what, path, size);
        CloseHandle(file);
        return mapped;
    }
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, DWORD(size), nullptr);
    if (mapping == nullptr) {
        if (error) *error = win_error_text((std::string("cannot map ") + what).c_str(), path);
        CloseHandle(file);
        return mapped;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    CloseHandle(mapping);  // the view keeps the mapping and the file alive
    CloseHandle(file);
    if (view == nullptr) {
        if (error) *error = win_error_text((std::string("cannot map ") + what).c_str(), path);
        return mapped;
    }
    mapped.data_ = view;
    mapped.size_ = size;
    mapped.path_ = path;
    return mapped;
}

// Moves `from` to `to` unless `to` exists. Empty when `to` exists
// afterwards, else why not.
static std::string link_in_place(const std::string& from, const std::string& to) {
    // Without the replace flag the move fails when `to` already exists, so an existing file is
    // never overwritten.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0) return {};
    const std::string failure = win_error_text("cannot create", to);
    DeleteFileA(from.c_str());
    // A failed move still counts as success when `to` exists, for example because another process
    // created it first. The temporary is deleted in both cases.
    return GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES ? std::string() : failure;
}

#else

void MappedFile::reset() {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

MappedFile MappedFile::map(const std::string& path, std::size_t size, const char* what, std::string* error) {
    MappedFile mapped;
    // O_CLOEXEC keeps the descriptor from passing into child processes started later.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::string("cannot open ") + what + " " + path + ": " + std::strerror(errno);
        return mapped;
    }
    struct stat st {};
    // The file must be a regular file of exactly the expected size, the same rule as the Windows
    // version.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != off_t(size)) {
        if (error) *error = exact_size_text(what, path, size);
        ::close(fd);
        return mapped;
    }
    // MAP_SHARED sends every store through to the file and to every other process that maps it.
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);  // the mapping stays valid
    if (view == MAP_FAILED) {
        if (error) *error = std::string("cannot map ") + what + " " + path + ": " + std::strerror(errno);
        return mapped;
    }
    mapped.data_ = view;
    mapped.size_ = size;
    mapped.path_ = path;
    return mapped;
}

// Links `from` in as `to` unless `to` exists, then drops `from`. Empty
// when `to` exists afterwards, else why not.
static std::string link_in_place(const std::string& from, const std::string& to) {
    std::string failure;
    // link fails with EEXIST when `to` already exists. That case counts as success and leaves the
    // existing file untouched.
    if (::link(from.c_str(), to.c_str()) != 0 && errno != EEXIST)
        failure = "cannot create " + to + ": " + std::strerror(errno);
    ::unlink(from.c_str());
    return failure;
}

#endif

bool create_file_once(const std::string& path, const void* data, std::size_t size, std::string* error) {
    const std::string temporary = temporary_name(path);
    // A partly written temporary is removed so that failed attempts leave no files behind.
    if (!write_whole_file(temporary, data, size, error)) {
        std::remove(temporary.c_str());
        return false;
    }
    // Only a complete file is ever linked in, so a reader never finds `path` with partial content.
    const std::string failure = link_in_place(temporary, path);
    if (failure.empty()) return true;
    if (error) *error = failure;
    return false;
}

bool write_whole_file(const std::string& path, const void* data, std::size_t size, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::size_t written = std::fwrite(data, 1, size, file);
    // The close result is checked as well, because buffered data is written out at close and can
    // fail there.
    const bool closed = std::fclose(file) == 0;
    if (written != size || !closed) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace cvsim
