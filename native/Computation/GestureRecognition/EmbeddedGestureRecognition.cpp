/*
 * Builds the recogniser that ignores every window: all its processing methods are empty overrides,
 * so it only reports gestures passed to UpdateGesture.
 */
#include "EmbeddedGestureRecognition.h"

namespace Tolva::Computation {

// Every collaborator goes to the base; nothing else is kept.
EmbeddedGestureRecognition::EmbeddedGestureRecognition(ModelType modelType, std::shared_ptr<Logger> logger,
                                                       std::shared_ptr<Calibration> calibration,
                                                       std::shared_ptr<Configuration> configuration,
                                                       std::shared_ptr<Clicker> clicker)
    : GesturesRecognition(modelType, std::move(logger), std::move(calibration), std::move(configuration),
                          std::move(clicker))
{
}

} // namespace Tolva::Computation
