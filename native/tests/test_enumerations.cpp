/*
 * Fixes the numbers of the computation enumerations at two levels. Static asserts check at compile
 * time that each enum is backed by int. One test compares each enumerator, cast to int, with its
 * expected number. Renaming, reordering or inserting an enumerator therefore breaks the build or
 * one of the listed cases.
 */
#include "Computation/Enumerations.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace Tolva::Computation;

// The codes cross the C interface as plain ints, so both the underlying type
// and every number are fixed.
static_assert(std::is_same_v<std::underlying_type_t<ModelType>, int>);
// Each enum gets its own check, so a change to any one type's base stops the build.
static_assert(std::is_same_v<std::underlying_type_t<GestureType>, int>);
static_assert(std::is_same_v<std::underlying_type_t<HandType>, int>);
static_assert(std::is_same_v<std::underlying_type_t<WindowQualityType>, int>);
static_assert(std::is_same_v<std::underlying_type_t<EventType>, int>);
static_assert(std::is_same_v<std::underlying_type_t<DataType>, int>);
static_assert(std::is_same_v<std::underlying_type_t<RecordingDataType>, int>);

// Each pair holds an enumerator's value and the number it must have; one table keeps every case in
// a single test.
TEST(Enumerations, CodesMatchTheInterface)
{
    // RecordingDataType runs 0 to 31 in blocks of nine for SNC, accelerometer and gyro: stamp, app
    // stamp, button, three scaled and three raw. Then come the shared button, FSR, the neural pair
    // and pressure, the layout the recorder tests index by number.
    const std::pair<int, int> cases[] = {
        {static_cast<int>(ModelType::AirMouse), 0},
        {static_cast<int>(ModelType::BasicWithoutQuaternion), 1},
        {static_cast<int>(ModelType::PressureEvaluation), 2},
        {static_cast<int>(ModelType::Embedded), 3},
        {static_cast<int>(ModelType::WeightEvaluation), 4},
        {static_cast<int>(GestureType::None), 0},
        {static_cast<int>(GestureType::MiddleTap), 1},
        {static_cast<int>(GestureType::IndexTap), 2},
        {static_cast<int>(GestureType::Thumb), 3},
        {static_cast<int>(GestureType::Snap), 4},
        {static_cast<int>(GestureType::Bloom), 5},
        {static_cast<int>(GestureType::PinkyTap), 6},
        {static_cast<int>(GestureType::Twist), 7},
        {static_cast<int>(GestureType::DoubleIndexTap), 8},
        {static_cast<int>(GestureType::DoubleMiddleTap), 9},
        {static_cast<int>(GestureType::SwipeLeft), 10},
        {static_cast<int>(GestureType::SwipeRight), 11},
        {static_cast<int>(GestureType::LongPress), 12},
        {static_cast<int>(GestureType::Fitting), 13},
        {static_cast<int>(GestureType::Pinching), 14},
        {static_cast<int>(HandType::Left), 0},
        {static_cast<int>(HandType::Right), 1},
        {static_cast<int>(WindowQualityType::Good), 0},
        {static_cast<int>(WindowQualityType::TooLong), 1},
        {static_cast<int>(WindowQualityType::TooWeak), 2},
        {static_cast<int>(WindowQualityType::TooStrong), 3},
        {static_cast<int>(WindowQualityType::Bad), 4},
        {static_cast<int>(EventType::Gesture), 0},
        {static_cast<int>(EventType::Button), 1},
        {static_cast<int>(DataType::Snc), 0},
        {static_cast<int>(DataType::ImuAccNorm), 1},
        {static_cast<int>(DataType::ImuQuaternion), 2},
        {static_cast<int>(DataType::ImuGyro), 3},
        {static_cast<int>(DataType::ImuAccRaw), 4},
        {static_cast<int>(DataType::Navigation), 5},
        {static_cast<int>(DataType::Gesture), 6},
        {static_cast<int>(DataType::Pressure), 7},
        {static_cast<int>(DataType::EmbeddedLevitap), 8},
        {static_cast<int>(RecordingDataType::SncTimeStamp), 0},
        {static_cast<int>(RecordingDataType::SncAppTimeStamp), 1},
        {static_cast<int>(RecordingDataType::SncButton), 2},
        {static_cast<int>(RecordingDataType::Snc1), 3},
        {static_cast<int>(RecordingDataType::Snc2), 4},
        {static_cast<int>(RecordingDataType::Snc3), 5},
        {static_cast<int>(RecordingDataType::Snc1NoFactor), 6},
        {static_cast<int>(RecordingDataType::Snc2NoFactor), 7},
        {static_cast<int>(RecordingDataType::Snc3NoFactor), 8},
        {static_cast<int>(RecordingDataType::AccTimeStamp), 9},
        {static_cast<int>(RecordingDataType::AccAppTimeStamp), 10},
        {static_cast<int>(RecordingDataType::AccButton), 11},
        {static_cast<int>(RecordingDataType::Acc1), 12},
        {static_cast<int>(RecordingDataType::Acc2), 13},
        {static_cast<int>(RecordingDataType::Acc3), 14},
        {static_cast<int>(RecordingDataType::Acc1NoFactor), 15},
        {static_cast<int>(RecordingDataType::Acc2NoFactor), 16},
        {static_cast<int>(RecordingDataType::Acc3NoFactor), 17},
        {static_cast<int>(RecordingDataType::GyroTimeStamp), 18},
        {static_cast<int>(RecordingDataType::GyroAppTimeStamp), 19},
        {static_cast<int>(RecordingDataType::GyroButton), 20},
        {static_cast<int>(RecordingDataType::Gyro1), 21},
        {static_cast<int>(RecordingDataType::Gyro2), 22},
        {static_cast<int>(RecordingDataType::Gyro3), 23},
        {static_cast<int>(RecordingDataType::Gyro1NoFactor), 24},
        {static_cast<int>(RecordingDataType::Gyro2NoFactor), 25},
        {static_cast<int>(RecordingDataType::Gyro3NoFactor), 26},
        {static_cast<int>(RecordingDataType::Button), 27},
        {static_cast<int>(RecordingDataType::Fsr), 28},
        {static_cast<int>(RecordingDataType::NeuralOutputSncA), 29},
        {static_cast<int>(RecordingDataType::NeuralOutputSncB), 30},
        {static_cast<int>(RecordingDataType::Pressure), 31},
    };
    // EXPECT rather than ASSERT, so one run reports every wrong code, each labelled with its index
    // in cases.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}
