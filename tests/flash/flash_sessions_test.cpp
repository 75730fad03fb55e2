// Two Sessions over two simulated rigs in one process, each on its own
// thread: one verifies its board's flash while the other reads its board's
// whole flash. Each keeps its own device table, progress record and
// console text; the Session the exports work in, the one other Session of
// the process, is not touched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "console_capture.h"
#include "flash_progress.h"
#include "flash_verify.h"
#include "library_session.h"
#include "rig.h"
#include "session.h"
#include "sim_board.h"
#include "transport_sim.h"
#include "whole_flash.h"

namespace cv {
namespace {

using testsupport::text_of;

struct SessionOverRig {
    std::unique_ptr<cvsim::Rig> rig = cvsim::make_default_rig();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Session session{rig_transport(*rig), out, err};

    ~SessionOverRig() {
        std::fclose(out);
        std::fclose(err);
    }
};

TEST(SessionsSideBySide, AFlashVerifyAndAWholeFlashReadOnTwoRigsKeepTheirOwnState) {
    SessionOverRig verifying;
    SessionOverRig reading;
    ASSERT_NE(verifying.out, nullptr);
    ASSERT_NE(reading.out, nullptr);
    const DeviceTable library_devices_before = library_session().devices;

    std::int32_t verify_result = -1;
    std::int32_t read_result = -1;
    FlashBytes flash;
    std::thread verifier([&] { verify_result = verify_flash(verifying.session); });
    std::thread reader([&] { read_result = read_whole_flash(reading.session, flash); });
    verifier.join();
    reader.join();

    EXPECT_EQ(verify_result, 0);
    const std::string verify_text = text_of(verifying.out);
    EXPECT_EQ(verify_text.rfind("\r 001% ", 0), 0u) << verify_text;
    EXPECT_NE(verify_text.find("\r 100%  - DONE\n"), std::string::npos) << verify_text;
    EXPECT_EQ(text_of(verifying.err), "");
    EXPECT_EQ(flash_progress(verifying.session).percent, 100);

    EXPECT_EQ(read_result, 0);
    const std::uint8_t* board_flash = reading.rig->board_of_device(0)->flash_data();
    ASSERT_EQ(flash.size(), cvsim::kFlashSize);
    EXPECT_EQ(std::memcmp(flash.data(), board_flash, flash.size()), 0);
    EXPECT_EQ(text_of(reading.out), "");
    EXPECT_EQ(flash_progress(reading.session).percent, 0);

    EXPECT_TRUE(verifying.session.devices.probed);
    EXPECT_TRUE(reading.session.devices.probed);
    EXPECT_EQ(library_session().devices.probed, library_devices_before.probed);
    EXPECT_EQ(library_session().devices.current, library_devices_before.current);
}

}  // namespace
}  // namespace cv
