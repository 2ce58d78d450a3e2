#pragma once

// A recogniser that processes no windows: it keeps only the base's reporting
// (UpdateGesture) and its rule for wanting data (Enabled).

#include "GesturesRecognition.h"

namespace Tolva::Computation {

class EmbeddedGestureRecognition : public GesturesRecognition {
public:
    EmbeddedGestureRecognition(ModelType modelType, std::shared_ptr<Logger> logger,
                               std::shared_ptr<Calibration> calibration,
                               std::shared_ptr<Configuration> configuration, std::shared_ptr<Clicker> clicker);

    void Init() override {}
    void Compute(const std::vector<SncPackageData>&, const std::vector<float>&,
                 const std::vector<std::vector<float>>&) override {}
    void Clear() override {}
    void SetToCoolDown() override {}

protected:
    void UpdateState(const std::vector<std::vector<float>>&) override {}
};

} // namespace Tolva::Computation
