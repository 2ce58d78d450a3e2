/*
 * Binds the processed-sensors stage to this class's fixed window constants and to the model file
 * BasicHandInterfaceRecognition.tflite. It also reports a fixed version name and the two streams
 * it asks for.
 */
#include "BasicAlgorithemWithoutQuaternion.h"

namespace Tolva::Computation {

// modelPath is a prefix: the file name is appended directly, so a folder path must end with a
// separator.
BasicAlgorithemWithoutQuaternion::BasicAlgorithemWithoutQuaternion(const std::string& modelPath,
                                                                   std::shared_ptr<Logger> logger)
    : ProcessedSensorsAlgorithem(modelPath + "BasicHandInterfaceRecognition.tflite", NumOfSncPackagesInWindow,
                                 NumOfImuAccNormPackagesInWindow, NumOfImuQuaternionPackagesInWindow, 0, 0,
                                 ImuQuaternionResizeMargin, ImuAccNormSkip, 1, 0, std::move(logger))
{
}

std::string BasicAlgorithemWithoutQuaternion::GetModelVersion() const
{
    return "BasicAlgorithemWithoutQuaternion";
}

bool BasicAlgorithemWithoutQuaternion::IsDataNeeded(DataType type) const
{
    // Any other type, quaternions included, is reported as not needed.
    return type == DataType::Snc || type == DataType::ImuAccNorm;
}

} // namespace Tolva::Computation
