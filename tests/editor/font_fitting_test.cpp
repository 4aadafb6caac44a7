#include "editor/font_fitting.h"

#include <gtest/gtest.h>

#include <vector>

namespace quenmoor {
namespace {

TEST(FontFitting, TheLargestSizeThatFitsFromTheWantedOneDown) {
    struct Case {
        int wanted, smallest, largestThatFits, expected;
    };
    for (const Case& c : {
             Case{36, 20, 40, 36}, // fits as wanted
             Case{36, 20, 30, 30}, // made smaller until it fits
             Case{36, 20, 10, 20}, // nothing fits: the floor
             Case{12, 20, 10, 12}, // wanted below the floor: kept
             Case{20, 20, 10, 20},
         }) {
        std::vector<int> asked;
        const int size = fittingFontSize(c.wanted, c.smallest, [&](int s) {
            asked.push_back(s);
            return s <= c.largestThatFits;
        });
        EXPECT_EQ(size, c.expected) << "wanted " << c.wanted << ", smallest " << c.smallest;
        // Never asks below the floor, nor twice for one size.
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_GT(asked[i], c.smallest);
            if (i > 0) {
                EXPECT_EQ(asked[i], asked[i - 1] - 1);
            }
        }
    }
}

} // namespace
} // namespace quenmoor
