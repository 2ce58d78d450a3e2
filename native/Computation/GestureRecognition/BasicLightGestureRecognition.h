#pragma once

// The gesture recogniser of model AirMouse: a light classifier over the
// model's outputs.

#include "GesturesRecognition.h"

namespace Tolva::Computation {

class BasicLightGestureRecognition : public GesturesRecognition {
public:
    BasicLightGestureRecognition(ModelType modelType, std::shared_ptr<Logger> logger, std::shared_ptr<Calibration> calibration,
         std::shared_ptr<Configuration> configuration, std::shared_ptr<Clicker> clicker);

    void Init() override;
    void Compute(const std::vector<SncPackageData>& sncWindow, const std::vector<float>& inputs,
                 const std::vector<std::vector<float>>& outputs) override;
    void Clear() override;
    void SetToCoolDown() override;

protected:
    void UpdateState(const std::vector<std::vector<float>>& outputs) override;
};

} // namespace Tolva::Computation
