#pragma once

// What the recogniser tests and benchmarks share: a clicker that records the
// gestures it hears, a logger that collects its lines, the model outputs of one
// window, and the cluster centres typed again from the gesture tables so that
// expected probabilities come from an independent computation.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Computation/Calibration.h"
#include "Computation/Clicker.h"
#include "Computation/Configuration.h"
#include "Computation/Enumerations.h"
#include "Computation/Logger.h"

namespace Tolva::Computation::Testing {

class RecordingClicker : public Clicker {
public:
    explicit RecordingClicker(std::shared_ptr<Logger> logger) : Clicker(std::move(logger)) {}

    void UpdateButtons(uint8_t) override {}
    void UpdatePressure(float) override {}
    void UpdateGesture(GestureType gesture) override { gestures.push_back(gesture); }
    void UpdateNorm(ImuNormPackageData&) override {}
    void SetOnButtonChangedCallback(std::function<void(uint8_t)> callback) override
    {
        m_onButtonChanged = std::move(callback);
    }

    std::vector<GestureType> gestures;
};

// A logger whose lines land in `texts` (or nowhere) instead of standard output.
inline std::shared_ptr<Logger> CollectingLogger(std::vector<std::string>* texts = nullptr,
                                                Logger::Severity minimum = Logger::Error)
{
    auto logger = std::make_shared<Logger>("test", minimum);
    logger->SetSink([texts](const std::string& text) {
        if (texts) {
            texts->push_back(text);
        }
    });
    return logger;
}

// What a recogniser is built with: the logger collects its lines in `texts`.
struct RecogniserServices {
    RecogniserServices() = default;
    RecogniserServices(const RecogniserServices&) = delete;
    RecogniserServices& operator=(const RecogniserServices&) = delete;

    std::vector<std::string> texts;
    std::shared_ptr<Logger> logger = CollectingLogger(&texts);
    std::shared_ptr<Calibration> calibration = std::make_shared<Calibration>(logger);
    std::shared_ptr<Configuration> configuration = std::make_shared<Configuration>(logger);
    std::shared_ptr<RecordingClicker> clicker = std::make_shared<RecordingClicker>(logger);
};

// The nine model outputs of one window, by name.
struct WindowOutputs {
    std::vector<float> embeddingLeft;
    std::vector<float> embeddingRight;
    std::vector<float> logitsLeft;
    std::vector<float> logitsRight;
    float confidence = 0.0f;
    std::vector<float> localization = {0.5f, 0.0f};
    std::vector<float> segmentation;
    float twist = 0.0f;

    std::vector<std::vector<float>> Build() const
    {
        return {embeddingLeft, embeddingRight, logitsLeft, logitsRight, {confidence}, localization,
                segmentation,  {},             {twist}};
    }
};

using Point = std::vector<double>;

// Centre k belongs to GestureType k + 1: MiddleTap, IndexTap, Thumb, Snap, Bloom, PinkyTap.
inline const std::vector<Point>& LeftCentres()
{
    static const std::vector<Point> centres = {
        {-0.071, -3.376, -0.184, 1.224, -0.920, -1.094}, {6.050, -7.327, -2.917, -0.659, -5.045, -4.759},
        {-1.338, -8.101, 0.099, -5.149, -2.904, -3.469}, {-2.335, -5.281, -4.398, 1.844, 0.759, -6.606},
        {-0.736, -7.467, -2.399, 0.995, -3.759, -1.134}, {-2.508, 0.698, 3.282, 2.854, -3.210, -6.383},
    };
    return centres;
}

inline const std::vector<Point>& RightCentres()
{
    static const std::vector<Point> centres = {
        {-0.118, -0.397, -0.581, -0.264, 0.410, 0.617},  {-5.661, -1.375, -1.641, -3.474, 6.027, 1.038},
        {-2.114, -4.975, -5.360, -2.350, 3.338, 0.024},  {-2.992, 0.103, -6.025, -1.981, -4.496, 3.433},
        {-3.805, -1.296, -6.241, 0.830, 2.324, 2.497},   {0.333, 6.174, -3.730, -1.483, -2.031, -4.196},
    };
    return centres;
}

inline const Point& Centre(HandType hand, GestureType gesture)
{
    return (hand == HandType::Left ? LeftCentres() : RightCentres())[static_cast<int>(gesture) - 1];
}

inline std::vector<float> ToFloats(const Point& point)
{
    return std::vector<float>(point.begin(), point.end());
}

// Softmax of the negated Euclidean distances, in double: the expected class
// probabilities of a point, index k for GestureType k + 1.
inline std::vector<double> ExpectedProbabilities(const std::vector<Point>& centres, const Point& point)
{
    std::vector<double> weights;
    double sum = 0.0;
    for (const Point& centre : centres) {
        double squares = 0.0;
        for (std::size_t i = 0; i < centre.size(); ++i) {
            squares += (centre[i] - point[i]) * (centre[i] - point[i]);
        }
        weights.push_back(std::exp(-std::sqrt(squares)));
        sum += weights.back();
    }
    for (double& weight : weights) {
        weight /= sum;
    }
    return weights;
}

// Outputs of a window that opens a gesture (or keeps one going) with the
// classifier point `logits` for both hands.
inline WindowOutputs Confident(const std::vector<float>& logits, float localization = 0.5f)
{
    WindowOutputs window;
    window.logitsLeft = logits;
    window.logitsRight = logits;
    window.confidence = 1.0f;
    window.localization = {localization, 0.0f};
    return window;
}

} // namespace Tolva::Computation::Testing
