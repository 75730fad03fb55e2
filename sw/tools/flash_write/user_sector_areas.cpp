/*
 * Converts sector 62's three areas between word arrays and a sector-sized byte image, reads them
 * from the flash, and writes words back one at a time. Words are laid out least significant byte
 * first, at offsets from kUserSectorAddress.
 */
#include "user_sector_areas.h"

#include "flash_read.h"
#include "flash_word_write.h"
#include "request_channel.h"
#include "session.h"

namespace cv {
namespace {

constexpr std::uint8_t kErasedByte = 0xFF;

void place_words(std::vector<std::uint8_t>& sector, std::uint32_t address, const std::uint32_t* words,
                 std::uint32_t count) {
    // The address must lie in the sector and leave room for count words, and the vector must be
    // the full sector size.
    std::uint8_t* out = sector.data() + (address - kUserSectorAddress);
    for (std::uint32_t i = 0; i < count; ++i)
        for (std::uint32_t b = 0; b < kFlashWordSize; ++b) out[i * kFlashWordSize + b] = std::uint8_t(words[i] >> (8 * b));
}

void take_words(const std::vector<std::uint8_t>& sector, std::uint32_t address, std::uint32_t* words,
                std::uint32_t count) {
    const std::uint8_t* in = sector.data() + (address - kUserSectorAddress);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        for (std::uint32_t b = 0; b < kFlashWordSize; ++b) word |= std::uint32_t(in[i * kFlashWordSize + b]) << (8 * b);
        words[i] = word;
    }
}

}  // namespace

std::uint8_t area_byte(const std::uint32_t* words, std::uint32_t offset) {
    // offset / kFlashWordSize picks the word and the remainder picks the byte inside it, counted
    // from the low end as place_words lays it out.
    return std::uint8_t(words[offset / kFlashWordSize] >> (8 * (offset % kFlashWordSize)));
}

void set_area_byte(std::uint32_t* words, std::uint32_t offset, std::uint8_t value) {
    const std::uint32_t shift = 8 * (offset % kFlashWordSize);
    std::uint32_t& word = words[offset / kFlashWordSize];
    // Clears the byte's eight bits, then ORs in the new value; the word's other bytes are kept.
    word = (word & ~(std::uint32_t(0xFF) << shift)) | (std::uint32_t(value) << shift);
}

std::int32_t read_user_sector_areas(Session& session, UserSectorBuffers& areas) {
    // Stops at the first failing read and returns its code; the areas already read stay filled.
    if (std::int32_t rc = read_flash(session, kVpdAddress, kVpdWords, areas.vpd.data())) return rc;
    if (std::int32_t rc = read_flash(session, kUserAreaAddress, kUserAreaWords, areas.user.data())) return rc;
    return read_flash(session, kReservedAddress, kReservedWords, areas.reserved.data());
}

bool user_sector_holds(Session& session, const UserSectorBuffers& areas) {
    UserSectorBuffers on_flash;
    return read_user_sector_areas(session, on_flash) == 0 && on_flash == areas;
}

std::uint32_t write_area_words(Session& session, std::uint32_t address, const std::uint32_t* words, std::uint32_t count,
                               void (*after_word)(Session& session, std::uint32_t index, std::uint32_t count)) {
    for (std::uint32_t i = 0; i < count; ++i) {
        // Returns how many words were written before the first failure: a failure on the third
        // word returns 2, and count means all were written. after_word runs only after a
        // successful word.
        if (write_flash_word(session, address + i * kFlashWordSize, words[i]) != 0) return i;
        if (after_word != nullptr) after_word(session, i, count);
    }
    return count;
}

std::vector<std::uint8_t> user_sector_image(const UserSectorBuffers& areas) {
    // Bytes outside the three areas keep 0xFF, as an erased sector reads.
    std::vector<std::uint8_t> sector(kSectorSize, kErasedByte);
    place_words(sector, kUserAreaAddress, areas.user.data(), kUserAreaWords);
    place_words(sector, kVpdAddress, areas.vpd.data(), kVpdWords);
    place_words(sector, kReservedAddress, areas.reserved.data(), kReservedWords);
    return sector;
}

bool areas_from_user_sector_image(const std::vector<std::uint8_t>& image, UserSectorBuffers& areas) {
    // Bytes outside the three areas are ignored.
    if (image.size() != kSectorSize) return false;
    take_words(image, kUserAreaAddress, areas.user.data(), kUserAreaWords);
    take_words(image, kVpdAddress, areas.vpd.data(), kVpdWords);
    take_words(image, kReservedAddress, areas.reserved.data(), kReservedWords);
    return true;
}

}  // namespace cv
