// A Session built anew (as each test fixture builds its own): every part as
// at process start, whatever its predecessor was left holding; and where a
// Session names its files.
#include <gtest/gtest.h>

#include <optional>

#include "session.h"
#include "transport.h"

namespace cv {
namespace {

// The Session lives in a std::optional so that a second emplace destroys the used Session and
// builds a fresh one in the same storage; any part that kept state beyond its own Session would
// show up in the checks below.
TEST(Session, ANewSessionInPlaceOfAUsedOneHasEveryPartAsAtProcessStart) {
    std::optional<Session> session;
    session.emplace();
    Session& used = *session;
    // Each part gets a value unlike its start value: a device slot, the count, the current handle,
    // the probe flag, the published and shown progress, the user-sector flow and the last system
    // error.
    used.devices.slots[2] = 3;
    used.devices.count = 1;
    used.devices.current = 3;
    used.devices.probed = true;
    used.progress.published.store({9, 100});
    used.progress.last_shown = 100;
    used.user_sector_flow.active = true;
    used.user_sector_flow.journal = "sector62journal_MX7A0001_000CD7001001.bin";
    used.user_sector_flow.taken_over.push_back("older.bin");
    used.last_system_error = 31;

    // The used Session is destroyed here and a new one is constructed in its place.
    session.emplace();

    const Session& state = *session;
    EXPECT_EQ(state.devices.slots, (std::array<DeviceHandle, kDeviceCount>{}));
    EXPECT_EQ(state.devices.count, 0);
    EXPECT_EQ(state.devices.current, kNoHandle);
    EXPECT_FALSE(state.devices.probed);
    EXPECT_EQ(state.progress.published.load().stage, 0);
    EXPECT_EQ(state.progress.published.load().percent, 0);
    EXPECT_EQ(state.progress.last_shown, 0);
    EXPECT_FALSE(state.user_sector_flow.active);
    EXPECT_TRUE(state.user_sector_flow.journal.empty());
    EXPECT_TRUE(state.user_sector_flow.taken_over.empty());
    // The last system error is read through the free function, and it compares as an unsigned
    // value.
    EXPECT_EQ(last_system_error(state), 0u);
}

// A relative name is joined to the Session's folder, and an absolute path comes back unchanged; a
// default-built Session returns the name as given.
TEST(Session, NamesRelativeFilesInItsFolder) {
    const std::filesystem::path absolute = std::filesystem::temp_directory_path() / "a.bin";
    const Session in_working_directory;
    EXPECT_EQ(in_working_directory.path_of("a.bin"), std::filesystem::path("a.bin"));
    // The arguments are the transport, the output and error streams, and the folder that relative
    // names are joined to.
    const Session in_folder(no_adapter_transport(), stdout, stderr, "scratch");
    EXPECT_EQ(in_folder.path_of("a.bin"), std::filesystem::path("scratch") / "a.bin");
    EXPECT_EQ(in_folder.path_of(absolute), absolute);
}

}  // namespace
}  // namespace cv
