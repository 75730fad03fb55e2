// MD5 digests of flash contents (read word by word under the flash lock)
// and of flash images held in memory, with their console messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "md5_service.h"

namespace cv {

struct Session;

// The two programs share this code and differ in small ways: the console
// tool hashes exactly one sector per md5_flash, makes no progress reports
// while verifying and acquires its crypto context through the ANSI entry.
enum class DigestVariant { library, console };

inline constexpr Md5ContextApi context_api_of(DigestVariant variant) {
    return variant == DigestVariant::console ? Md5ContextApi::ansi : Md5ContextApi::wide;
}

// Acquires the provider context and creates the hash object; prints
// "CryptAcquireContext failed: %d\n" on `failures` and returns the code on
// failure.
[[nodiscard]] std::uint32_t md5_begin(Md5Service& md5, std::FILE* failures);

// Fetches the digest and releases the hash object and context; prints
// "CryptGetHashParam failed: %d\n" on `failures` and returns the code on
// failure.
[[nodiscard]] std::uint32_t md5_end(Md5Service& md5, Md5Digest& digest, std::FILE* failures);

// One digest computation. A failure of the crypto service is printed once
// on `failures` (the Session's output stream where there is one); nothing
// more is hashed and the digest comes out as 16 zero bytes.
class Md5Computation {
public:
    explicit Md5Computation(Md5ContextApi api = Md5ContextApi::wide, std::FILE* failures = stdout);
    // Hashes `size` bytes; prints "CryptHashData failed: %d\n" on failure.
    void add(const void* data, std::size_t size);
    // md5_end; zeros when any step failed.
    Md5Digest finish();
    // Releases the hash object and context without a digest.
    void abandon();

private:
    std::FILE* failures_;
    Md5Service md5_;
    bool ok_;
};

// Digest of `size` bytes of flash from `address` (a multiple of 4), with
// the digest-exclusion rule applied. 0; 12 when the lock cannot be had;
// -1 when a word read fails. The console variant hashes one sector
// whatever `size` says. `out` is left alone unless the result is 0.
[[nodiscard]] std::int32_t md5_flash(Session& session, std::uint32_t address, std::uint32_t size, Md5Digest& out,
                                     DigestVariant variant = DigestVariant::library);

// Digest of the 64 KiB sector at `base` of a 4 MiB image in memory (byte n
// = flash address n), with the digest-exclusion rule applied; always 0.
[[nodiscard]] std::int32_t md5_image_sector(const std::uint8_t* image, std::uint32_t base, Md5Digest& out);

// Prints the 16 bytes as upper-case hex and a line end on standard output.
void print_digest(Session& session, const Md5Digest& digest);

}  // namespace cv
