#include "user_sector_recovery.h"

#include <cstdio>
#include <vector>

#include "flash_layout.h"

namespace cv {
namespace {

constexpr std::uint8_t kErasedByte = 0xFF;

void place_words(std::vector<std::uint8_t>& sector, std::uint32_t address, const std::uint32_t* words,
                 std::uint32_t count) {
    std::uint8_t* out = sector.data() + (address - kUserSectorAddress);
    for (std::uint32_t i = 0; i < count; ++i)
        for (std::uint32_t b = 0; b < kFlashWordSize; ++b) out[i * kFlashWordSize + b] = std::uint8_t(words[i] >> (8 * b));
}

bool file_exists(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

std::string free_name() {
    std::string name = std::string(kRecoveryFileStem) + ".bin";
    for (int n = 1; n < kRecoveryNameAttempts && file_exists(name); ++n)
        name = std::string(kRecoveryFileStem) + std::to_string(n) + ".bin";
    return name;
}

}  // namespace

bool save_user_sector_recovery(const UserSectorAreas& areas, std::string& name) {
    std::vector<std::uint8_t> sector(kSectorSize, kErasedByte);
    place_words(sector, kUserAreaAddress, areas.user, kUserAreaWords);
    place_words(sector, kVpdAddress, areas.vpd, kVpdWords);
    place_words(sector, kReservedAddress, areas.reserved, kReservedWords);

    name = free_name();
    if (file_exists(name)) return false;  // every candidate name is taken
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(sector.data(), 1, sector.size(), file) == sector.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace cv
