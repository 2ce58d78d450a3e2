/*
 * Collects the arguments of every C callback into one process-wide CallbackLog, copying the arrays
 * because the library's pointers last only for the call. Tests reset the log through Received(),
 * pass OnSnc and the other callbacks to the setters, and feed bytes with Feed. Afterwards the log
 * holds each stream's deliveries in the order they arrived.
 */
#pragma once

// Collects what the C callbacks of the library receive. C callbacks are plain
// function pointers, so the collector is one global that each test resets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compute_bridge.h"

namespace Tolva::Computation::Testing {

// hasRms tells whether rms was non-null, so an absent rms is distinguished from an empty one.
struct RawDelivery {
    int timestamp;
    std::vector<float> data;
    int frequency;
    float frequencyStd;
    bool hasRms;
    std::vector<float> rms;
};

struct CallbackLog {
    std::vector<RawDelivery> snc;
    std::vector<RawDelivery> acc;
    std::vector<RawDelivery> gyro;
    std::vector<RawDelivery> quaternion;
    std::vector<float> pressure;
    std::vector<int> gestures;
    std::vector<int> buttons;

    // Assigning a fresh log empties every list at once, so no list is missed.
    void Reset() { *this = CallbackLog(); }
    std::size_t RawCount() const { return snc.size() + acc.size() + gyro.size() + quaternion.size(); }
};

// A function-local static, built on first use, gives all tests one shared log; each test resets it
// first.
inline CallbackLog& Received()
{
    static CallbackLog log;
    return log;
}

inline RawDelivery MakeDelivery(int timestamp, const float* data, size_t count, int frequency, float frequencyStd,
                                const float* rms, size_t rmsCount)
{
    // Each callback passes rmsCount 3, the three per-channel values of SNC. The other streams pass
    // NULL, which leaves hasRms false and rms empty.
    RawDelivery delivery{timestamp, std::vector<float>(data, data + count), frequency, frequencyStd, rms != nullptr, {}};
    if (rms != nullptr) {
        delivery.rms.assign(rms, rms + rmsCount);
    }
    return delivery;
}

extern "C" inline void OnSnc(int timestamp, const float* data, size_t count, int frequency, float frequencyStd,
                             const float* rms)
{
    Received().snc.push_back(MakeDelivery(timestamp, data, count, frequency, frequencyStd, rms, 3));
}

extern "C" inline void OnAcc(int timestamp, const float* data, size_t count, int frequency, float frequencyStd,
                             const float* rms)
{
    Received().acc.push_back(MakeDelivery(timestamp, data, count, frequency, frequencyStd, rms, 3));
}

extern "C" inline void OnGyro(int timestamp, const float* data, size_t count, int frequency, float frequencyStd,
                              const float* rms)
{
    Received().gyro.push_back(MakeDelivery(timestamp, data, count, frequency, frequencyStd, rms, 3));
}

extern "C" inline void OnQuaternion(int timestamp, const float* data, size_t count, int frequency,
                                    float frequencyStd, const float* rms)
{
    Received().quaternion.push_back(MakeDelivery(timestamp, data, count, frequency, frequencyStd, rms, 3));
}

extern "C" inline void OnPressure(float value)
{
    Received().pressure.push_back(value);
}

extern "C" inline void OnGesture(int gesture)
{
    Received().gestures.push_back(gesture);
}

extern "C" inline void OnButton(char state)
{
    // The state is widened to int so the log compares directly with TOLVA_BUTTON_PRESS and
    // TOLVA_BUTTON_RELEASE.
    Received().buttons.push_back(static_cast<int>(state));
}

inline void Feed(ComputationHandle handle, const std::vector<std::uint8_t>& bytes)
{
    // The whole vector goes in as one notification. Every callback fires before handle_data
    // returns, so the log is complete when Feed returns.
    handle_data(handle, bytes.data(), bytes.size());
}

} // namespace Tolva::Computation::Testing
