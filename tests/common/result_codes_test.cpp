// The table of result codes: every general code once, flow meanings that
// narrow a code the table knows (or one only their flow uses), and the
// fallback for a code outside the table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "result_codes.h"

namespace cv {
namespace {

TEST(ResultCodes, EveryGeneralCodeIsListedOnceWithAMeaning) {
    std::set<std::int32_t> seen;
    for (const result::Meaning& entry : result::kMeanings) {
        EXPECT_TRUE(seen.insert(entry.code).second) << entry.code;
        EXPECT_FALSE(std::string(entry.text).empty()) << entry.code;
        EXPECT_STREQ(result::meaning_of(entry.code), entry.text);
    }
    EXPECT_EQ(seen, (std::set<std::int32_t>{-1, 0, 1, 5, 7, 9, 10, 11, 12, 13, 14, 16, 18, 20, 21, 23, 24, 26, 27,
                                            29, 31}));
}

TEST(ResultCodes, FlowMeaningsNarrowAGeneralCodeOrOneOfTheirOwn) {
    const std::set<std::int32_t> own_codes{result::kUnprotectFailed, result::kNoToken};
    for (const result::FlowMeaning& entry : result::kFlowMeanings) {
        const bool general = std::string(result::meaning_of(entry.code)) != result::kUnknownMeaning;
        EXPECT_TRUE(general || own_codes.count(entry.code) == 1) << entry.flow << " " << entry.code;
    }
    EXPECT_EQ(result::kUnprotectFailed, 8);
    EXPECT_EQ(result::kNoToken, 32);
}

TEST(ResultCodes, ACodeOutsideTheTableHasTheUnknownMeaning) {
    EXPECT_STREQ(result::meaning_of(2), "an unknown failure");
    EXPECT_STREQ(result::meaning_of(0x7FFFFFFF), "an unknown failure");
    EXPECT_STREQ(result::meaning_of(16), "a file is missing, unreadable, too short or could not be written");
    static_assert(result::meaning_of(result::kOk)[0] == 's', "usable at compile time");
}

}  // namespace
}  // namespace cv
