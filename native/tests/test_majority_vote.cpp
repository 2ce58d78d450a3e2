/*
 * Checks ComputeMajorityVote against a table of cases. Each case gives a deque of output vectors
 * and the expected vote. The cases expect the vote to be the average of the pair whose dot product
 * over the first two values is largest, and to be empty when no pair qualifies.
 */
#include "Mathematics/Vectors/MajorityVote.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(MajorityVote, AveragesThePairWithTheLargestDotProduct)
{
    // The NaN cases expect a NaN product never to win. In "a NaN vector drops out" only pair (1,2)
    // counts, with 0*0.6 + 1*0.8 = 0.8, and the average of (0,1) and (0.6,0.8) is (0.3, 0.9).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        std::deque<std::vector<float>> outputs;
        std::vector<float> vote;
    };
    const std::vector<Case> cases = {
        {"no vector", {}, {}},
        {"one vector", {{1.0f, 0.0f}}, {}},
        // Dot products: (0,1) 0, (0,2) 1, (1,2) 0.
        {"outer pair agrees", {{1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}}, {1.0f, 0.0f}},
        {"all alike", {{1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}}, {1.0f, 0.0f}},
        // (0,1) and (0,2) tie at 1: the first pair stays chosen.
        {"tie keeps the first pair", {{1.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}}, {1.0f, 0.5f}},
        // (0,1) -1, (0,2) 0, (1,2) 0: a negative product loses to zero.
        {"opposite directions", {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}}, {0.5f, 0.5f}},
        // (0,1) 0, (0,2) 1, (1,2) 0: only the second values agree.
        {"the second values count", {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}, {0.0f, 1.0f}},
        // The search starts at the lowest float and takes only a larger product.
        {"a product at the lowest float is no agreement", {{std::numeric_limits<float>::lowest(), 0.0f}, {1.0f, 0.0f}},
         {}},
        {"only the first two values count", {{1.0f, 0.0f, 9.0f}, {0.0f, 1.0f, 9.0f}, {1.0f, 0.0f, -9.0f}},
         {1.0f, 0.0f}},
        {"every product NaN", {{nan, nan}, {nan, nan}, {nan, nan}}, {}},
        {"a NaN vector drops out", {{nan, 0.0f}, {0.0f, 1.0f}, {0.6f, 0.8f}}, {0.3f, 0.9f}},
        {"a vector shorter than two takes part in no pair", {{5.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}, {0.5f, 0.5f}},
        {"too few usable vectors", {{}, {1.0f}, {1.0f, 0.0f}}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<float> vote = ComputeMajorityVote(c.outputs);
        // The size is asserted first so that the value loop never indexes past the shorter vector;
        // an empty expected vote checks only the size.
        ASSERT_EQ(vote.size(), c.vote.size()) << c.name;
        for (std::size_t i = 0; i < vote.size(); ++i) {
            EXPECT_FLOAT_EQ(vote[i], c.vote[i]) << c.name << ", value " << i;
        }
    }
}

} // namespace
