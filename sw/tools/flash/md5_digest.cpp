/*
 * Computes MD5 digests of flash and of in-memory images through Md5Computation, which prints a
 * crypto failure once and then ignores further input. md5_flash reads whole words in chunks under
 * one hold of the flash lock and releases it, then hashes any trailing partial word under a fresh
 * hold. Every path applies the digest-exclusion rule to the bytes before hashing them.
 */
#include "md5_digest.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "digest_table.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "little_endian.h"
#include "request_channel.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

// Words are collected into chunks and hashed one chunk at a time.
constexpr std::uint32_t kChunkWords = 4096;

// Reads `words` words from `address` into `bytes` as flash bytes; false
// when a read fails.
bool read_words(Session& session, std::uint32_t address, std::uint32_t words, std::uint8_t* bytes) {
    // Each word lands at byte offset i * kFlashWordSize, so the bytes follow flash addresses; a
    // failed read stops at once and leaves later bytes unwritten.
    for (std::uint32_t i = 0; i < words; ++i) {
        std::uint32_t word = 0;
        if (read_flash_word(session, address + i * kFlashWordSize, word) != 0) return false;
        put_u32(bytes, i * kFlashWordSize, word);
    }
    return true;
}

// Hashes the whole words of [address, address + words * 4) under one hold
// of the lock (already taken by the caller); false when a read fails.
bool hash_flash_words(Session& session, Md5Computation& hash, std::uint32_t address, std::uint32_t words) {
    std::uint8_t chunk[kChunkWords * kFlashWordSize];
    for (std::uint32_t done = 0; done < words;) {
        // Example: 10000 words hash as chunks of 4096, 4096 and 1808, and the exclusion rule is
        // applied to each chunk with that chunk's own start address.
        const std::uint32_t count = std::min(kChunkWords, words - done);
        const std::uint32_t chunk_address = address + done * kFlashWordSize;
        if (!read_words(session, chunk_address, count, chunk)) return false;
        apply_digest_exclusion(chunk_address, chunk, count * kFlashWordSize);
        hash.add(chunk, count * kFlashWordSize);
        done += count;
    }
    return true;
}

// Hashes the first `bytes` bytes of the word at `address`; false when the
// lock or the read fails.
bool hash_partial_word(Session& session, Md5Computation& hash, std::uint32_t address, std::uint32_t bytes) {
    std::uint8_t word_bytes[kFlashWordSize];
    {
        // Takes the lock itself because md5_flash has already released it; the inner scope drops
        // the lock before any hashing.
        FlashLockHold lock(session);
        if (!lock.held() || !read_words(session, address, 1, word_bytes)) return false;
    }
    apply_digest_exclusion(address, word_bytes, kFlashWordSize);
    // Only the leading bytes count: a size of 10 leaves a rest of 2, so two bytes of the word at
    // address + 8 are hashed.
    hash.add(word_bytes, bytes);
    return true;
}

}  // namespace

std::uint32_t md5_begin(Md5Service& md5, std::FILE* failures) {
    const std::uint32_t error = md5.begin();
    if (error != 0) std::fprintf(failures, "CryptAcquireContext failed: %d\n", int(error));
    return error;
}

std::uint32_t md5_end(Md5Service& md5, Md5Digest& digest, std::FILE* failures) {
    const std::uint32_t error = md5.finish(digest);
    if (error != 0) std::fprintf(failures, "CryptGetHashParam failed: %d\n", int(error));
    return error;
}

Md5Computation::Md5Computation(Md5ContextApi api, std::FILE* failures)
    : failures_(failures), md5_(api), ok_(md5_begin(md5_, failures) == 0) {}

void Md5Computation::add(const void* data, std::size_t size) {
    if (!ok_) return;
    const std::uint32_t error = md5_.update(data, size);
    if (error == 0) return;
    std::fprintf(failures_, "CryptHashData failed: %d\n", int(error));
    md5_.release();
    ok_ = false;
}

Md5Digest Md5Computation::finish() {
    Md5Digest digest{};
    if (!ok_) return digest;
    // Cleared first, so a later add or finish does nothing; a failed md5_end zeroes the digest, as
    // any failed step does.
    ok_ = false;
    if (md5_end(md5_, digest, failures_) != 0) digest.fill(0);
    return digest;
}

void Md5Computation::abandon() {
    md5_.release();
    ok_ = false;
}

std::int32_t md5_flash(Session& session, std::uint32_t address, std::uint32_t size, Md5Digest& out, DigestVariant variant) {
    // The console variant ignores the size it is given and hashes exactly one sector.
    if (variant == DigestVariant::console) size = kSectorSize;
    Md5Computation hash(context_api_of(variant), session.out);
    // The hash context exists before the lock is tried, so a refused lock must abandon it to
    // release the context.
    FlashLockHold lock(session);
    if (!lock.held()) {
        hash.abandon();
        return result::kDigestLockUnavailable;
    }
    const std::uint32_t words = size / kFlashWordSize;
    const bool read = hash_flash_words(session, hash, address, words);
    // Released before the partial word, which hash_partial_word locks on its own.
    lock.release();
    const std::uint32_t rest = size % kFlashWordSize;
    // Either failure releases the context and leaves out as it was.
    if (!read || (rest != 0 && !hash_partial_word(session, hash, address + words * kFlashWordSize, rest))) {
        hash.abandon();
        return result::kFailed;
    }
    out = hash.finish();
    return 0;
}

std::int32_t md5_image_sector(const std::uint8_t* image, std::uint32_t base, Md5Digest& out) {
    // The sector is copied so that the exclusion rule can change bytes without touching the
    // caller's image.
    std::vector<std::uint8_t> sector(image + base, image + base + kSectorSize);
    apply_digest_exclusion(base, sector.data(), sector.size());
    // A crypto failure here still returns 0, with a digest of zeros.
    Md5Computation hash;
    hash.add(sector.data(), sector.size());
    out = hash.finish();
    return 0;
}

void print_digest(Session& session, const Md5Digest& digest) {
    for (std::uint8_t byte : digest) std::fprintf(session.out, "%02X", byte);
    std::fprintf(session.out, "\n");
}

}  // namespace cv
