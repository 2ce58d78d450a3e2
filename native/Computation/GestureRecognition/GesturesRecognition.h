#pragma once

// The base of every gesture recogniser: reports gestures (log line, the
// application's callback, the clicker) and answers whether it wants windows at all.

#include <functional>
#include <memory>
#include <vector>

#include "Calibration.h"
#include "Clicker.h"
#include "Configuration.h"
#include "Enumerations.h"
#include "Logger.h"
#include "PackageData.h"

namespace Tolva::Computation {

class GesturesRecognition {
protected:
    virtual void UpdateState(const std::vector<std::vector<float>>& outputs) = 0;

public:
    GesturesRecognition(ModelType modelType, std::shared_ptr<Logger> logger, std::shared_ptr<Calibration> calibration,
                        std::shared_ptr<Configuration> configuration, std::shared_ptr<Clicker> clicker);
    virtual ~GesturesRecognition();

    virtual void Init() = 0;
    virtual void Compute(const std::vector<SncPackageData>& sncWindow, const std::vector<float>& inputs,
                         const std::vector<std::vector<float>>& outputs) = 0;
    virtual void UpdateGesture(GestureType gesture);
    virtual void Clear() = 0;
    virtual void SetToCoolDown() = 0;
    virtual bool Enabled() const;

    void SetHand(HandType hand) { m_hand = hand; }
    HandType GetHand() const { return m_hand; }
    void SetOnGestureReadyCallBack(std::function<void(GestureType)> callback);
    ModelType GetModelType() const { return m_modelType; }
    const std::shared_ptr<Clicker>& GetClicker() const { return m_clicker; }

protected:
    // A Debug line of the recognisers' state machines; builds no message while
    // the logger drops Debug, as it does by default, since it runs every window.
    void LogDebug(const char* text) const;

    std::shared_ptr<Calibration> m_calibration;
    std::shared_ptr<Clicker> m_clicker;
    std::shared_ptr<Configuration> m_configuration;
    std::shared_ptr<Logger> m_logger;
    std::function<void(GestureType)> m_onGestureReadyCallBack;
    ModelType m_modelType;
    HandType m_hand = HandType::Left;
};

} // namespace Tolva::Computation
