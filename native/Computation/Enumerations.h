#pragma once

// Enumerations shared across the library. The codes of ModelType, GestureType,
// DataType, RecordingDataType and EventType cross the C interface as plain
// ints, so every enumerator carries its number explicitly.

namespace Tolva::Computation {

enum class ModelType : int {
    AirMouse = 0,
    BasicWithoutQuaternion = 1,
    PressureEvaluation = 2,
    Embedded = 3,
    WeightEvaluation = 4,
};

enum class GestureType : int {
    None = 0,
    MiddleTap = 1,
    IndexTap = 2,
    Thumb = 3,
    Snap = 4,
    Bloom = 5,
    PinkyTap = 6,
    Twist = 7,
    DoubleIndexTap = 8,
    DoubleMiddleTap = 9,
    SwipeLeft = 10,
    SwipeRight = 11,
    LongPress = 12,
    Fitting = 13,
    Pinching = 14,
};

enum class HandType : int {
    Left = 0,
    Right = 1,
};

enum class WindowQualityType : int {
    Good = 0,
    TooLong = 1,
    TooWeak = 2,
    TooStrong = 3,
    Bad = 4,
};

enum class EventType : int {
    Gesture = 0,
    Button = 1,
};

// Codes 0..4 address the raw-sample streams and their signal statistics.
enum class DataType : int {
    Snc = 0,
    ImuAccNorm = 1,
    ImuQuaternion = 2,
    ImuGyro = 3,
    ImuAccRaw = 4,
    Navigation = 5,
    Gesture = 6,
    Pressure = 7,
    EmbeddedLevitap = 8,
};

// Codes 0..8 belong to the SNC stream, 9..17 to the accelerometer, 18..26 to
// the gyroscope.
enum class RecordingDataType : int {
    SncTimeStamp = 0,
    SncAppTimeStamp = 1,
    SncButton = 2,
    Snc1 = 3,
    Snc2 = 4,
    Snc3 = 5,
    Snc1NoFactor = 6,
    Snc2NoFactor = 7,
    Snc3NoFactor = 8,
    AccTimeStamp = 9,
    AccAppTimeStamp = 10,
    AccButton = 11,
    Acc1 = 12,
    Acc2 = 13,
    Acc3 = 14,
    Acc1NoFactor = 15,
    Acc2NoFactor = 16,
    Acc3NoFactor = 17,
    GyroTimeStamp = 18,
    GyroAppTimeStamp = 19,
    GyroButton = 20,
    Gyro1 = 21,
    Gyro2 = 22,
    Gyro3 = 23,
    Gyro1NoFactor = 24,
    Gyro2NoFactor = 25,
    Gyro3NoFactor = 26,
    Button = 27,
    Fsr = 28,
    NeuralOutputSncA = 29,
    NeuralOutputSncB = 30,
    Pressure = 31,
};

} // namespace Tolva::Computation
