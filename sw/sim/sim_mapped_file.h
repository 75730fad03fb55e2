// A file of a fixed size mapped into memory for reading and writing,
// shared with every other mapping of it (MAP_SHARED on POSIX, a file
// mapping on Windows): a change lands in the file at once, a second
// process mapping it sees the change, and a process that dies leaves the
// file exactly as far as it came.
#pragma once

#include <cstddef>
#include <string>

namespace cvsim {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps an existing regular file of exactly `size` bytes. `what` names
    // the file in the error text ("flash file"). On failure returns an empty
    // mapping and sets *error.
    static MappedFile map(const std::string& path, std::size_t size, const char* what, std::string* error);

    void* data() const { return data_; }
    bool valid() const { return data_ != nullptr; }
    const std::string& path() const { return path_; }

private:
    void reset();

    void* data_ = nullptr;
    std::size_t size_ = 0;
    std::string path_;
};

// Creates `path` with `size` bytes of `data` unless a file of that name
// exists already; the file appears whole or not at all (written under a
// temporary name, then linked in place). True when the file exists
// afterwards, whoever made it; false and *error otherwise.
bool create_file_once(const std::string& path, const void* data, std::size_t size, std::string* error);

// Writes `size` bytes to a new or truncated file; false and *error on failure.
bool write_whole_file(const std::string& path, const void* data, std::size_t size, std::string* error);

}  // namespace cvsim
