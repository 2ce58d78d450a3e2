/*
 * Checks Configuration's default values, and how ParseNumber writes a JSON value into a float or
 * bool target.
 */
#include "Computation/Configuration.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Tolva::Computation;

namespace {

TEST(Configuration, HoldsTheDefaults)
{
    auto logger = std::make_shared<Logger>("Tolva", Logger::Error);
    Configuration configuration(logger);
    EXPECT_EQ(configuration.m_logger, logger);
    EXPECT_EQ(configuration.gestureStartConfidence, 0.8f);
    EXPECT_EQ(configuration.gestureEndConfidence, 0.2f);
    EXPECT_TRUE(configuration.proportionalTwistSuppression);
    EXPECT_EQ(configuration.spareInteger, 0);
    EXPECT_EQ(configuration.pressureHoldTime, 0.2f);
    EXPECT_EQ(configuration.pressureClickLevel, 0.7f);
    EXPECT_EQ(configuration.kalmanMeasurementNoise, 1.8f);
}

TEST(Configuration, ParseNumberLeavesTheTargetForNull)
{
    float number = 4.0f;
    bool flag = true;
    // A null JSON value leaves both targets untouched, so absent settings keep what they held.
    ParseNumber(nlohmann::json(), number);
    ParseNumber(nlohmann::json(), flag);
    EXPECT_EQ(number, 4.0f);
    EXPECT_TRUE(flag);
    ParseNumber(nlohmann::json(0.5), number);
    ParseNumber(nlohmann::json(false), flag);
    EXPECT_EQ(number, 0.5f);
    EXPECT_FALSE(flag);
    // A value of another kind reads as 0 or false.
    ParseNumber(nlohmann::json("text"), number);
    // Reset to true so that reading the integer 1 into a bool visibly changes it to false.
    flag = true;
    ParseNumber(nlohmann::json(1), flag);
    EXPECT_EQ(number, 0.0f);
    EXPECT_FALSE(flag);
}

} // namespace
