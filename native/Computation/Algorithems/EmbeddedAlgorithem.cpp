/*
 * Gives the placeholder stage fixed answers: no data needed, an SNC window of 0 packages, a
 * proportional output of 0 and an empty Init. A caller therefore has nothing to feed it.
 */
#include "EmbeddedAlgorithem.h"

namespace Tolva::Computation {

EmbeddedAlgorithem::EmbeddedAlgorithem(std::shared_ptr<Logger> logger) : Algorithm(std::move(logger)) {}

void EmbeddedAlgorithem::Init() {}

std::string EmbeddedAlgorithem::GetModelVersion() const
{
    return "EmbeddedAlgorithem";
}

float EmbeddedAlgorithem::GetTensorFlowProportionalOutput(bool) const
{
    return 0.0f;
}

bool EmbeddedAlgorithem::IsDataNeeded(DataType) const
{
    return false;
}

unsigned EmbeddedAlgorithem::GetNumOfSncPackagesInWindow() const
{
    return 0;
}

} // namespace Tolva::Computation
