#pragma once

// The per-handle pressure value 0..1 derived from the current model stage's
// proportional output, with its pressure calibration (the smallest and largest
// values seen while calibrating give a new scale and bias).

#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "Algorithems/Algorithm.h"
#include "Calibration.h"
#include "Clicker.h"
#include "Configuration.h"
#include "Enumerations.h"
#include "Logger.h"
#include "Mathematics/KalmanFilter/KalmanFilter.h"

namespace Tolva::Computation {

// Keeps at most N values of a priority queue by dropping its top: with
// std::greater the N largest values stay, with std::less the N smallest.
template <typename T, int N, typename Queue>
class GeneralSizedQueue {
public:
    void Push(T value)
    {
        m_queue.push(value);
        if (static_cast<int>(m_queue.size()) > N) {
            m_queue.pop();
        }
    }

    float GetAverage()
    {
        Queue copy = m_queue;
        const size_t count = copy.size();
        float sum = 0.0f;
        while (!copy.empty()) {
            sum += copy.top();
            copy.pop();
        }
        return sum / static_cast<float>(count);
    }

    void Clear() { m_queue = Queue(); }

    bool Empty() const { return m_queue.empty(); }
    size_t Size() const { return m_queue.size(); }

    Queue m_queue;
};

class ProportionalControl {
public:
    enum CalibrationMode : int {
        Off = 0,
        Minimum = 1,
        Maximum = 2,
    };

    ProportionalControl(std::shared_ptr<Logger> logger, std::shared_ptr<Calibration> calibration,
                        std::shared_ptr<Configuration> configuration, std::shared_ptr<Clicker> clicker);

    // One processed window: the current algorithm's proportional output, filtered,
    // scaled, biased and clamped to 0..1, goes to the clicker and the pressure callback.
    void Compute(std::shared_ptr<Algorithm> algorithm);
    bool Enabled() const;
    void SetCalibrationMode(CalibrationMode mode);
    void SetModelType(ModelType modelType) { m_modelType = modelType; }
    ModelType GetModelType() const { return m_modelType; }
    CalibrationMode GetCalibrationMode() const { return m_calibrationMode; }

    std::function<void(float)> m_onProportionalReady;
    CalibrationMode m_calibrationMode = Off;
    GeneralSizedQueue<float, 30, std::priority_queue<float, std::vector<float>, std::greater<float>>> m_maxValues;
    GeneralSizedQueue<float, 30, std::priority_queue<float, std::vector<float>, std::less<float>>> m_minValues;
    std::shared_ptr<Logger> m_logger;
    KalmanFilter m_kalmanFilter;
    std::shared_ptr<Calibration> m_calibration;
    std::shared_ptr<Configuration> m_configuration;
    std::shared_ptr<Clicker> m_clicker;
    ModelType m_modelType = ModelType::AirMouse;

private:
    void UpdateScaleBias();
};

} // namespace Tolva::Computation
