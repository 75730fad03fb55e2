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

namespace {

// One provider context per acquiring entry for the whole process: acquiring
// one costs milliseconds on some hosts, and a flash verification hashes 64
// sectors. Acquired at first use and again after any failure; kept until
// the process ends, like the device handles.
HCRYPTPROV g_providers[2] = {0, 0};

HCRYPTPROV& kept_provider(Md5ContextApi api) { return g_providers[api == Md5ContextApi::ansi ? 1 : 0]; }

std::uint32_t acquire_provider(Md5ContextApi api, HCRYPTPROV& provider) {
    HCRYPTPROV& kept = kept_provider(api);
    if (kept == 0) {
        const BOOL acquired =
            api == Md5ContextApi::ansi
                ? CryptAcquireContextA(&kept, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)
                : CryptAcquireContextW(&kept, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
        if (!acquired) {
            kept = 0;
            return GetLastError();
        }
    }
    provider = kept;
    return 0;
}

// After a failure the next digest starts with a fresh context.
void drop_provider(Md5ContextApi api) {
    HCRYPTPROV& kept = kept_provider(api);
    if (kept != 0) CryptReleaseContext(kept, 0);
    kept = 0;
}

}  // namespace

std::uint32_t Md5Service::begin() {
    HCRYPTPROV provider = 0;
    if (const std::uint32_t error = acquire_provider(api_, provider); error != 0) return error;
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        const std::uint32_t error = GetLastError();
        drop_provider(api_);
        return error;
    }
    hash_ = reinterpret_cast<void*>(hash);
    return 0;
}

std::uint32_t Md5Service::update(const void* data, std::size_t size) {
    if (!CryptHashData(reinterpret_cast<HCRYPTHASH>(hash_), static_cast<const BYTE*>(data),
                       static_cast<DWORD>(size), 0)) {
        const std::uint32_t error = GetLastError();
        drop_provider(api_);
        return error;
    }
    return 0;
}

std::uint32_t Md5Service::finish(Md5Digest& digest) {
    DWORD length = static_cast<DWORD>(digest.size());
    std::uint32_t error = 0;
    if (!CryptGetHashParam(reinterpret_cast<HCRYPTHASH>(hash_), HP_HASHVAL, digest.data(), &length, 0))
        error = GetLastError();
    release();
    if (error != 0) drop_provider(api_);
    return error;
}

void Md5Service::release() {
    if (hash_) CryptDestroyHash(reinterpret_cast<HCRYPTHASH>(hash_));
    hash_ = nullptr;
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
    if (md5.begin() != 0 || md5.update(data, size) != 0 || md5.finish(digest) != 0) digest.fill(0);
    return digest;
}

}  // namespace cv
