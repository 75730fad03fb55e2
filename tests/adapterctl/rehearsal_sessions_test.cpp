// A rehearsal and a real flow side by side in one process: one thread
// rehearses a firmware update on a clone of rig 1's board while another
// updates rig 2's board for real. Each works in its own Session; the
// rehearsal's clone gets its own. Rig 1's flash stays as it was, rig 2's
// takes the image, and the rehearsal reports the stages the real run
// printed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter_selection.h"
#include "board_records.h"
#include "console_capture.h"
#include "firmware_update.h"
#include "flash_layout.h"
#include "process_identity.h"
#include "rehearsal.h"
#include "rig.h"
#include "rom_image.h"
#include "session.h"
#include "sim_board.h"
#include "sim_image_builder.h"
#include "transport_sim.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

using testsupport::text_of;

// The "N/M - label" lines of a console text.
std::vector<std::string> stage_lines_of(const std::string& text) {
    std::vector<std::string> stages;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const std::size_t slash = line.find('/');
        if (slash >= 1 && slash <= 2 && std::isdigit(static_cast<unsigned char>(line[0])) &&
            line.find(" - ", slash) != std::string::npos && line.find("DONE") == std::string::npos)
            stages.push_back(line);
    }
    return stages;
}

std::vector<std::uint8_t> flash_of(cvsim::Rig& rig) {
    const std::uint8_t* data = rig.board_of_device(0)->flash_data();
    return {data, data + kFlashSize};
}

// A rig of its own, a Session over it with its streams in temporary files
// and its folder.
struct SessionOverRig {
    explicit SessionOverRig(const fs::path& folder) : session(rig_transport(*rig), out, err, folder) {
        fs::create_directories(folder);
    }
    ~SessionOverRig() {
        std::fclose(out);
        std::fclose(err);
    }

    std::unique_ptr<cvsim::Rig> rig = cvsim::make_default_rig();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Session session;
};

class RehearsalBesideARealFlow : public testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(root_);
        fs::create_directories(images_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A ROM image for device 0's board of the default rig, with other
    // firmware, in the images folder under the name the update looks for.
    std::vector<std::uint8_t> write_image(cvsim::Rig& rig) {
        cvsim::ImageConfig config;
        config.board_type = rig.board_of_device(0)->peek_flash_word(kBoardTypeAddress);
        config.firmware = cvsim::Version{4, 1, 300};
        config.serial = "IMAGE0001";
        config.firmware_seed = 0x5EED;
        std::vector<std::uint8_t> image = cvsim::build_image(config);
        std::string name;
        EXPECT_EQ(cvsim::rom_image_name(config.board_type, "MX7A0001", &name), 0);
        std::FILE* file = std::fopen((images_ / name).string().c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            EXPECT_EQ(std::fwrite(image.data(), 1, image.size(), file), image.size());
            std::fclose(file);
        }
        return image;
    }

    const fs::path root_ =
        fs::temp_directory_path() / ("cv-rehearsal-sessions-" + std::to_string(own_process_id()));
    const fs::path images_ = root_ / "images";
};

TEST_F(RehearsalBesideARealFlow, ARehearsedUpdateOnOneRigAndARealUpdateOnAnotherBothComeOutRight) {
    SessionOverRig rehearsing(root_ / "rehearsing");
    SessionOverRig updating(root_ / "updating");
    ASSERT_NE(rehearsing.out, nullptr);
    ASSERT_NE(updating.out, nullptr);
    const std::vector<std::uint8_t> image = write_image(*updating.rig);
    const std::vector<std::uint8_t> rig1_before = flash_of(*rehearsing.rig);
    const std::string images = images_.string();
    // The caller's Session knows its adapters before it rehearses (as
    // adapterctl's inventory has them).
    ASSERT_EQ(probe_devices(rehearsing.session), 0);
    const std::string rehearsing_out_before = text_of(rehearsing.out);

    RehearsalRequest request;
    request.devices = {0};
    request.flow = [&images](Session& session) {
        if (bind_exact_adapter(session, 0) != 0) return -1;
        return update_firmware(session, images.c_str());
    };
    RehearsalReport report;
    std::int32_t update_result = -1;
    std::string backup_written;
    std::thread rehearser([&] { report = rehearse(rehearsing.session, request); });
    std::thread updater([&] {
        if (bind_exact_adapter(updating.session, 0) == 0)
            update_result = update_firmware(updating.session, images.c_str(), &backup_written);
    });
    rehearser.join();
    updater.join();

    // The real update: rig 2's board holds the image's firmware, its backup
    // lies in its Session's folder.
    EXPECT_EQ(update_result, 0) << text_of(updating.err);
    const std::vector<std::uint8_t> rig2_after = flash_of(*updating.rig);
    EXPECT_EQ(std::memcmp(rig2_after.data() + kSectorSize, image.data() + kSectorSize, kSectorSize), 0);
    EXPECT_EQ(record_u32({rig2_after.data(), rig2_after.size()}, kImageVersionOffset),
              record_u32({image.data(), image.size()}, kImageVersionOffset));
    EXPECT_TRUE(fs::exists(root_ / "updating" / backup_written)) << backup_written;

    // The rehearsal: the same flow ran on the clone, through the same
    // stages; rig 1's board and the caller's folder are untouched, and its
    // console went to neither Session's streams.
    ASSERT_TRUE(report.ran) << report.setup_error;
    EXPECT_EQ(report.result, 0);
    const std::vector<std::string> real_stages = stage_lines_of(text_of(updating.out));
    ASSERT_FALSE(real_stages.empty());
    EXPECT_EQ(report.stages, real_stages);
    EXPECT_EQ(report.backup_file.rfind("flashbackup", 0), 0u) << report.backup_file;
    EXPECT_TRUE(flash_of(*rehearsing.rig) == rig1_before) << "the rehearsal changed the real board";
    EXPECT_TRUE(fs::is_empty(root_ / "rehearsing"));
    EXPECT_EQ(text_of(rehearsing.out), rehearsing_out_before);
    EXPECT_EQ(text_of(rehearsing.err), "");
}

}  // namespace
}  // namespace cv
