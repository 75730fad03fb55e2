// The flash progress record: the {stage, percent} pair that long flash
// operations publish as they go, and what the writer keeps beside it for
// its console lines and its listener (flash_progress.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace cv {

struct FlashProgress {
    std::int32_t stage;
    std::int32_t percent;
};

struct ProgressEvent;  // flash_progress.h

// The pair as one 64-bit word (stage in the low half, percent in the high
// half): one thread stores, any other may load at any time without a lock
// and gets a pair that was stored, never the stage of one store with the
// percent of another.
class PublishedProgress {
public:
    FlashProgress load() const { return unpack(word_.load(std::memory_order_acquire)); }
    void store(FlashProgress pair) { word_.store(pack(pair), std::memory_order_release); }

private:
    static std::uint64_t pack(FlashProgress pair) {
        return std::uint64_t(std::uint32_t(pair.stage)) | std::uint64_t(std::uint32_t(pair.percent)) << 32;
    }
    static FlashProgress unpack(std::uint64_t word) {
        return {std::int32_t(std::uint32_t(word)), std::int32_t(std::uint32_t(word >> 32))};
    }

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    std::atomic<std::uint64_t> word_{0};
};

struct ProgressRecord {
    PublishedProgress published;
    // The percent most recently printed, shared by every phase; writer only.
    std::int32_t last_shown = 0;
    // Who hears of stages and percents as they are stored (flash_progress.h);
    // called on the writer's thread; the percent it heard last in this
    // stage (-1: none yet).
    std::function<void(const ProgressEvent&)> listener;
    std::int32_t last_heard = -1;
};

}  // namespace cv
