/*
 * Computes MD5 digests through the Windows CryptoAPI or, elsewhere, OpenSSL's EVP interface,
 * behind one Md5Service that callers drive as begin, any number of updates, then finish. Each step
 * returns 0 or an error code: GetLastError on Windows, and on other systems the OpenSSL error
 * queue or 31. finish and a failed begin release the handles. md5_of wraps the whole sequence.
 */
#include "md5_service.h"

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <openssl/err.h>
#include <openssl/evp.h>
#endif

namespace cv {

#ifdef _WIN32

std::uint32_t Md5Service::begin() {
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT asks for a context without a key container, which hashing alone does not
    // need.
    const BOOL acquired =
        api_ == Md5ContextApi::ansi
            ? CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)
            : CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    if (!acquired) return GetLastError();
    provider_ = reinterpret_cast<void*>(provider);
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        std::uint32_t error = GetLastError();
        release();
        return error;
    }
    hash_ = reinterpret_cast<void*>(hash);
    return 0;
}

std::uint32_t Md5Service::update(const void* data, std::size_t size) {
    if (!CryptHashData(reinterpret_cast<HCRYPTHASH>(hash_), static_cast<const BYTE*>(data),
                       static_cast<DWORD>(size), 0))
        return GetLastError();
    return 0;
}

std::uint32_t Md5Service::finish(Md5Digest& digest) {
    // length goes in as the buffer size, and CryptGetHashParam writes the digest length back into
    // it.
    DWORD length = static_cast<DWORD>(digest.size());
    std::uint32_t error = 0;
    if (!CryptGetHashParam(reinterpret_cast<HCRYPTHASH>(hash_), HP_HASHVAL, digest.data(), &length, 0))
        error = GetLastError();
    release();
    return error;
}

void Md5Service::release() {
    if (hash_) CryptDestroyHash(reinterpret_cast<HCRYPTHASH>(hash_));
    if (provider_) CryptReleaseContext(reinterpret_cast<HCRYPTPROV>(provider_), 0);
    // Nulling both handles makes a second release do nothing.
    hash_ = provider_ = nullptr;
}

#else

// OpenSSL reports no system error codes; a failure is reported as
// ERROR_GEN_FAILURE-like 31 unless the library queued a reason.
static std::uint32_t crypto_error() {
    unsigned long code = ERR_get_error();
    return code ? static_cast<std::uint32_t>(code) : 31u;
}

std::uint32_t Md5Service::begin() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) return crypto_error();
    hash_ = context;
    if (EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
        std::uint32_t error = crypto_error();
        release();
        return error;
    }
    return 0;
}

std::uint32_t Md5Service::update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(hash_), data, size) != 1) return crypto_error();
    return 0;
}

std::uint32_t Md5Service::finish(Md5Digest& digest) {
    unsigned int length = 0;
    std::uint32_t error = 0;
    // A final call that succeeds but yields other than digest.size() bytes counts as a failure
    // too.
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(hash_), digest.data(), &length) != 1 ||
        length != digest.size())
        error = crypto_error();
    release();
    return error;
}

void Md5Service::release() {
    if (hash_) EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(hash_));
    hash_ = nullptr;
}

#endif

Md5Digest md5_of(const void* data, std::size_t size) {
    Md5Digest digest{};
    Md5Service md5;
    // Any failed step zeroes the digest, so a failure looks the same as an all-zero result.
    if (md5.begin() != 0 || md5.update(data, size) != 0 || md5.finish(digest) != 0) digest.fill(0);
    return digest;
}

}  // namespace cv
