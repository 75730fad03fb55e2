/*
 * Builds the power-on chip state, checks raw bytes before they are trusted as a chip state, and
 * holds that state either on the heap or in a shared mapped file. open_file creates the file with
 * the initial state, maps it and validates it, so every program mapping it works on one ChipState.
 */
#include "sim_chip_state.h"

#include <cstring>
#include <utility>

namespace cvsim {

ChipState chip_state_at_power_on(std::uint8_t status) {
    ChipState state;
    state.size = sizeof(ChipState);
    // Only the stored bits 2-7 go in; bits 0-1 are cleared, e.g. status 0x9F becomes 0x9C.
    state.flash.status = std::uint8_t(status & 0xFC);
    return state;
}

bool chip_state_is_valid(const void* bytes, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    const auto* raw = static_cast<const std::uint8_t*>(bytes);
    ChipState header;
    // The header fields are copied out of the raw bytes by memcpy, so no typed read of a possibly
    // unaligned buffer is needed.
    std::memcpy(header.magic, raw, sizeof header.magic);
    std::memcpy(&header.layout, raw + offsetof(ChipState, layout), sizeof header.layout);
    std::memcpy(&header.size, raw + offsetof(ChipState, size), sizeof header.size);
    if (std::memcmp(header.magic, kChipStateMagic, sizeof kChipStateMagic) != 0) return fail("not a chip-state file");
    if (header.layout != kChipStateLayout || header.size != sizeof(ChipState))
        return fail("chip-state file of another layout");
    // Every flag must read 0 or 1 before it is used as a bool.
    const std::size_t flags[] = {
        offsetof(ChipState, flash) + offsetof(FlashStatusState, write_enable_latch),
        offsetof(ChipState, flash_lock) + offsetof(SemaphoreState, held_by_host),
        offsetof(ChipState, sensor_lock) + offsetof(SemaphoreState, held_by_host),
    };
    // A byte above 1 in any bool field, including each core's online flag, rejects the whole file.
    for (std::size_t at : flags)
        if (raw[at] > 1) return fail("chip-state file with a damaged flag");
    for (int c = 0; c < kCoreCount; ++c)
        if (raw[offsetof(ChipState, cores) + std::size_t(c) * sizeof(CoreState) + offsetof(CoreState, online)] > 1)
            return fail("chip-state file with a damaged flag");
    return true;
}

ChipStateStorage::ChipStateStorage(ChipStateStorage&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), owned_(std::move(other.owned_)), file_(std::move(other.file_)) {}

ChipStateStorage& ChipStateStorage::operator=(ChipStateStorage&& other) noexcept {
    if (this != &other) {
        state_ = std::exchange(other.state_, nullptr);
        owned_ = std::move(other.owned_);
        file_ = std::move(other.file_);
    }
    return *this;
}

ChipStateStorage ChipStateStorage::in_memory(const ChipState& initial) {
    ChipStateStorage storage;
    storage.owned_ = std::make_unique<ChipState>(initial);
    // state_ points into owned_, so the storage owns the copy of `initial`.
    storage.state_ = storage.owned_.get();
    return storage;
}

ChipStateStorage ChipStateStorage::open_file(const std::string& path, const ChipState& initial, std::string* error) {
    ChipStateStorage storage;
    // Each early return yields storage with a null state_, which valid() reports, and the error
    // message already set.
    if (!create_file_once(path, &initial, sizeof initial, error)) return storage;
    MappedFile file = MappedFile::map(path, sizeof(ChipState), "chip-state file", error);
    if (!file.valid()) return storage;
    std::string why;
    if (!chip_state_is_valid(file.data(), &why)) {
        if (error) *error = path + ": " + why;
        return storage;
    }
    storage.file_ = std::move(file);
    storage.state_ = static_cast<ChipState*>(storage.file_.data());
    return storage;
}

bool write_chip_state_file(const std::string& path, const ChipState& state, std::string* error) {
    return write_whole_file(path, &state, sizeof state, error);
}

}  // namespace cvsim
