// The simulated adapter names its images by the same rule the library looks
// them up by: for every row of the naming table and for serials and board
// types that fit no row, both give the same name and the same code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware_fixture.h"
#include "image_naming.h"
#include "rom_image.h"
#include "session.h"
#include "sim_image_builder.h"

namespace cv {
namespace {

struct Query {
    std::uint32_t board_type;
    std::string serial;
};

std::vector<Query> queries() {
    std::vector<Query> all;
    for (const ImageNameRow& row : kImageNameRows) {
        const char first = row.letter1 == 0 ? 'Q' : row.letter1;
        all.push_back({row.board_type, std::string{first, row.letter2} + "1A0001"});
        // Lower-case letters, a serial of one letter, an empty one, and a
        // second letter no row has.
        all.push_back({row.board_type, std::string{char(first | 0x20), char(row.letter2 | 0x20)} + "0002"});
        all.push_back({row.board_type, std::string{first}});
        all.push_back({row.board_type, ""});
        all.push_back({row.board_type, std::string{first, '#'} + "0003"});
    }
    for (std::uint32_t board_type : {0u, 9u, 12u, 16u, 0xFFFFFFFFu}) all.push_back({board_type, "MX7A0001"});
    return all;
}

TEST(ImageNamingAgreement, SimulatorAndLibraryNameEveryQueryAlike) {
    Session session;
    for (const Query& query : queries()) {
        std::string library_name;
        std::int32_t library_code = 0;
        static_cast<void>(fwtest::capture([&] {
            library_code = get_rom_image_name(session, query.board_type, query.serial, library_name);
        }));
        std::string sim_name;
        const int sim_code = cvsim::rom_image_name(query.board_type, query.serial, &sim_name);
        EXPECT_EQ(sim_code, library_code) << query.board_type << " '" << query.serial << "'";
        EXPECT_EQ(sim_name, library_name) << query.board_type << " '" << query.serial << "'";
    }
}

}  // namespace
}  // namespace cv
