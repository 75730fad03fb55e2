// Clones of two boards alive at once: each clone's transport reaches its
// own flash, whichever clone was made last.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clone_rig.h"
#include "flash_layout.h"
#include "session.h"
#include "request_channel.h"
#include "transport.h"

namespace cv {
namespace {

constexpr std::uint32_t kMarkedWord = 0x100;

// A one-port clone whose flash is erased but for one marked word.
struct MarkedClone {
    std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(kFlashSize, 0xFF);
    std::unique_ptr<CloneRig> rig;

    explicit MarkedClone(std::uint8_t mark) {
        flash[kMarkedWord] = mark;
        CloneDescription description;
        description.board_type = 11;  // a one-port board
        description.ports.push_back({.device = 0, .port_number = 0, .mac = {0x00, 0x0C, 0xD7, 0, 0, mark}, .name = "clone"});
        description.flash = flash.data();
        std::string error;
        rig = CloneRig::make(description, &error);
        EXPECT_NE(rig, nullptr) << error;
    }
};

// The marked word as the shared code reads it in a Session over `transport`.
std::uint32_t marked_word_through(Transport transport) {
    Session session{transport};
    std::uint32_t value = 0;
    EXPECT_EQ(read_flash_word(session, kMarkedWord, value), 0);
    return value;
}

TEST(CloneRigTest, EachCloneReachesItsOwnFlash) {
    const MarkedClone first(0x11);
    const MarkedClone second(0x22);
    ASSERT_TRUE(first.rig && second.rig);
    EXPECT_NE(first.rig->transport(), second.rig->transport());
    EXPECT_EQ(marked_word_through(first.rig->transport()), 0xFFFFFF11u);
    EXPECT_EQ(marked_word_through(second.rig->transport()), 0xFFFFFF22u);
    EXPECT_EQ(marked_word_through(first.rig->transport()), 0xFFFFFF11u);
}

}  // namespace
}  // namespace cv
