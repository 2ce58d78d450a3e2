#include "BasicLightGestureRecognition.h"

namespace Tolva::Computation {

BasicLightGestureRecognition::BasicLightGestureRecognition(ModelType modelType, std::shared_ptr<Logger> logger, std::shared_ptr<Calibration> calibration,
     std::shared_ptr<Configuration> configuration, std::shared_ptr<Clicker> clicker)
    : GesturesRecognition(modelType, std::move(logger), std::move(calibration), std::move(configuration),
                          std::move(clicker))
{
}

void BasicLightGestureRecognition::Init() {}

void BasicLightGestureRecognition::Compute(const std::vector<SncPackageData>&, const std::vector<float>&,
                   const std::vector<std::vector<float>>& outputs)
{
    if (!Enabled()) {
        return;
    }
    UpdateState(outputs);
}

void BasicLightGestureRecognition::Clear() {}

void BasicLightGestureRecognition::SetToCoolDown() {}

void BasicLightGestureRecognition::UpdateState(const std::vector<std::vector<float>>&) {}

} // namespace Tolva::Computation
