/*
 * Provides byte access into areas held as 32-bit flash words, a word-by-word flash writer that
 * reports how far it got, and the fallback that saves the three sector-62 areas to a recovery file
 * and reports it on standard error.
 */
#include "user_sector_rewrite.h"

#include <cstdio>
#include <string>

#include "flash_lock.h"
#include "request_channel.h"
#include "user_sector_recovery.h"

namespace cv {

std::uint8_t area_byte(const std::uint32_t* words, std::uint32_t offset) {
    // Picks the word that holds the byte, then shifts it down 8 bits per byte position; with a
    // word size of 4, offset 6 reads bits 16 to 23 of word 1.
    return std::uint8_t(words[offset / kFlashWordSize] >> (8 * (offset % kFlashWordSize)));
}

void set_area_byte(std::uint32_t* words, std::uint32_t offset, std::uint8_t value) {
    const std::uint32_t shift = 8 * (offset % kFlashWordSize);
    std::uint32_t& word = words[offset / kFlashWordSize];
    // Clears only the target byte's 8 bits before or-ing in the new value, so the word's other
    // bytes are kept.
    word = (word & ~(std::uint32_t(0xFF) << shift)) | (std::uint32_t(value) << shift);
}

std::uint32_t write_area_words(std::uint32_t address, const std::uint32_t* words, std::uint32_t count,
                               void (*after_word)(std::uint32_t index, std::uint32_t count)) {
    for (std::uint32_t i = 0; i < count; ++i) {
        // Stops at the first write that returns -1, so the return value is also the index of the
        // word that failed.
        if (write_flash_word(address + i * kFlashWordSize, words[i]) == -1) return i;
        if (after_word != nullptr) after_word(i, count);
    }
    return count;
}

void save_unwritten_user_sector(const UserSectorBuffers& areas, const char* cause) {
    std::string name;
    const bool saved = save_user_sector_recovery({areas.user.data(), areas.vpd.data(), areas.reserved.data()}, name);
    if (saved)
        std::fprintf(stderr, "%s after erasing sector 62; user area, VPD and reserved area saved to %s\n", cause,
                     name.c_str());
    else
        std::fprintf(stderr,
                     "%s after erasing sector 62; user area, VPD and reserved area could not be saved to %s\n",
                     cause, name.c_str());
}

}  // namespace cv
