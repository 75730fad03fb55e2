// The MAC journal set-mac keeps: its lines, a line cut short, and the chain
// of changes a restore follows from the address the driver reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mac_journal.h"
#include "session.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

// Three addresses for the change chains: A to B to C.
const MacAddress kA = {0x00, 0x0C, 0xD7, 0x00, 0x10, 0x01};
const MacAddress kB = {0x00, 0x0C, 0xD7, 0x00, 0x20, 0x02};
const MacAddress kC = {0x00, 0x0C, 0xD7, 0x00, 0x30, 0x03};

TEST(MacJournalLine, ReadsBackWhatItWrites) {
    // A serial number with a space in it is kept as is in the line.
    const MacChange change{"MX 7A-01", 3, kA, kB};
    EXPECT_EQ(mac_change_line(change), "port 3: 00:0C:D7:00:10:01 -> 00:0C:D7:00:20:02 serial MX 7A-01\n");
    std::string line = mac_change_line(change);
    // Drops the trailing newline: parse_mac_change_line takes a line without its end.
    line.pop_back();
    MacChange read;
    ASSERT_TRUE(parse_mac_change_line(line, read));
    EXPECT_EQ(read, change);
    // The journal's file name replaces the space in the serial number with a dash.
    EXPECT_EQ(mac_journal_name("MX 7A-01"), "macjournal_MX-7A-01.txt");
}

TEST(MacJournalLine, RefusesLinesThatDoNotReadWhole) {
    const std::string whole = "port 0: 00:0C:D7:00:10:01 -> 00:0C:D7:00:20:02 serial MX7A0001";
    MacChange read;
    // A cut inside the serial number is caught by the missing line end
    // (AppendsAndSkipsALastLineCutShort); the line alone cannot show it.
    for (std::size_t cut : {10u, 30u, 40u, 50u, 54u})
        EXPECT_FALSE(parse_mac_change_line(whole.substr(0, cut), read)) << cut;
    // A negative port and an address of five bytes are also refused.
    EXPECT_FALSE(parse_mac_change_line("port -1: 00:0C:D7:00:10:01 -> 00:0C:D7:00:20:02 serial X", read));
    EXPECT_FALSE(parse_mac_change_line("port 0: 00:0C:D7:00:10 -> 00:0C:D7:00:20:02 serial X", read));
}

TEST(MacJournalChain, FollowsChangesInTheOrderTheyWereMade) {
    // For serial S and port 0, the chain is A to B (first entry) then B to C (last entry), so A
    // reaches C; the entries of port 1 and of serial T are not part of that chain.
    const std::vector<MacChange> changes = {{"S", 0, kA, kB}, {"S", 1, kA, kC}, {"T", 0, kB, kC}, {"S", 0, kB, kC}};
    EXPECT_TRUE(mac_changed_to(changes, "S", 0, kA, kB));
    EXPECT_TRUE(mac_changed_to(changes, "S", 0, kA, kC)) << "two set-mac runs without a driver reload";
    EXPECT_FALSE(mac_changed_to(changes, "S", 0, kB, kA)) << "never backwards";
    EXPECT_FALSE(mac_changed_to(changes, "T", 0, kA, kC)) << "another board's serial";
    EXPECT_FALSE(mac_changed_to(changes, "S", 2, kA, kB)) << "another port";
    EXPECT_FALSE(mac_changed_to({}, "S", 0, kA, kB));
}

class MacJournalFileTest : public testing::Test {
protected:
    // The directory name joins the fixture object's address and the test name, and that directory
    // becomes the working directory.
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("cv_macjournal_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    // The old working directory comes back before the test directory is removed, since a directory
    // in use as the working directory is the one being deleted.
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    fs::path old_;
    fs::path dir_;
    Session session_;
};

TEST_F(MacJournalFileTest, AppendsAndSkipsALastLineCutShort) {
    ASSERT_EQ(record_mac_change(session_, {"S1", 0, kA, kB}), 0);
    ASSERT_EQ(record_mac_change(session_, {"S1", 0, kB, kC}), 0);
    // A line cut short with no line end, as a write stopped part way through leaves it.
    std::ofstream(mac_journal_name("S1"), std::ios::app | std::ios::binary) << "port 0: 00:0C:D7:00:30:03 -> 00:0C";
    // An empty folder name reads from the working directory, which is the same file as dir_.
    const std::vector<MacChange> changes = load_mac_changes("", "S1");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], (MacChange{"S1", 0, kB, kC}));
    EXPECT_EQ(load_mac_changes(dir_.string(), "S1"), changes);
    // A serial number with no journal file gives no changes.
    EXPECT_TRUE(load_mac_changes("", "S2").empty());
}

TEST_F(MacJournalFileTest, AFolderThatCannotTakeTheFileGives16) {
    // A folder holding the journal's name makes the append fail.
    fs::create_directory(mac_journal_name("S1"));  // the name is taken by a folder
    testing::internal::CaptureStderr();
    EXPECT_EQ(record_mac_change(session_, {"S1", 0, kA, kB}), 16);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Cannot save the MAC address change to macjournal_S1.txt in "), std::string::npos) << err;
}

}  // namespace
}  // namespace cv
