// MD5 from the platform's crypto service: CryptoAPI on Windows, OpenSSL's
// libcrypto elsewhere. Every step returns 0 or the system error code so that
// callers can report failures in their own words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cv {

using Md5Digest = std::array<std::uint8_t, 16>;

// Which CryptoAPI entry acquires the provider context on Windows: the
// library uses the wide-character one, the console tool the ANSI one.
// Elsewhere both mean the same.
enum class Md5ContextApi { wide, ansi };

class Md5Service {
public:
    explicit Md5Service(Md5ContextApi api = Md5ContextApi::wide) : api_(api) {}
    ~Md5Service() { release(); }
    Md5Service(const Md5Service&) = delete;
    Md5Service& operator=(const Md5Service&) = delete;

    // Creates the hash object. With CryptoAPI the provider context is the
    // process's own, acquired at first use and again after any failure.
    std::uint32_t begin();
    std::uint32_t update(const void* data, std::size_t size);
    // Fetches the digest; releases the hash object either way.
    std::uint32_t finish(Md5Digest& digest);
    // Releases the hash object (safe to call twice).
    void release();

private:
    // The entry that acquires the provider matters only with CryptoAPI.
    [[maybe_unused]] Md5ContextApi api_;
    void* hash_ = nullptr;  // HCRYPTHASH or EVP_MD_CTX*
};

// One-shot digest of a buffer; all zeros if the service fails.
Md5Digest md5_of(const void* data, std::size_t size);

}  // namespace cv
