// The seven hardware tests of adaptertest, in the order the runner takes
// them, and a set over them.
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>

namespace cv {

enum class HardwareTest : std::size_t {
    kControlRegister,
    kFlash,
    kInterrupt,
    kInternalLoopback,
    kExternalLoopback,
    kLink,
    kLed,
};

inline constexpr std::size_t kHardwareTestCount = 7;

// The order in which the runner takes the selected tests.
inline constexpr HardwareTest kRunOrder[kHardwareTestCount] = {
    HardwareTest::kControlRegister,  HardwareTest::kFlash, HardwareTest::kInterrupt,
    HardwareTest::kInternalLoopback, HardwareTest::kExternalLoopback,
    HardwareTest::kLink,             HardwareTest::kLed,
};

class TestSelection {
public:
    TestSelection() = default;
    TestSelection(std::initializer_list<HardwareTest> tests) {
        for (HardwareTest t : tests) add(t);
    }

    void add(HardwareTest t) { bits_.set(index(t)); }
    void add(const TestSelection& other) { bits_ |= other.bits_; }
    void remove(HardwareTest t) { bits_.reset(index(t)); }
    bool contains(HardwareTest t) const { return bits_.test(index(t)); }
    bool empty() const { return bits_.none(); }
    bool operator==(const TestSelection&) const = default;

    // Every test.
    static TestSelection all() { return TestSelection(std::bitset<kHardwareTestCount>().set()); }
    // The tests "-D" selects: all but the external loopback test.
    static TestSelection defaults() {
        TestSelection s = all();
        s.remove(HardwareTest::kExternalLoopback);
        return s;
    }

private:
    explicit TestSelection(std::bitset<kHardwareTestCount> bits) : bits_(bits) {}
    static constexpr std::size_t index(HardwareTest t) { return static_cast<std::size_t>(t); }

    std::bitset<kHardwareTestCount> bits_;
};

}  // namespace cv
