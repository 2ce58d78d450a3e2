#include "TrainingAlgorithem.h"

#include <fstream>

namespace Tolva::Computation {

TrainingAlgorithem::TrainingAlgorithem(const std::string& modelPath, const std::string& writablePath,
                                       std::shared_ptr<Logger> logger, unsigned int numOfSncPackagesInWindow)
    : Algorithm(std::move(logger)),
      m_numOfSncPackagesInWindow(numOfSncPackagesInWindow),
      m_modelFilePath(modelPath + "snc_weight_estimation_model.tflite"),
      m_weightsFilePath(writablePath + "weights")
{
    std::ifstream existing(m_weightsFilePath);
    if (existing.is_open()) {
        ErrorMessage(m_logger) << "File already exists" << "\n";
        return;
    }
    std::ofstream created(m_weightsFilePath);
    if (!created.is_open()) {
        ErrorMessage(m_logger) << "File could not be created" << "\n";
    }
}

TrainingAlgorithem::~TrainingAlgorithem() = default;

void TrainingAlgorithem::Init() {}

std::string TrainingAlgorithem::GetModelVersion() const
{
    return "TraningAlgorithem";
}

float TrainingAlgorithem::GetTensorFlowProportionalOutput(bool) const
{
    return 0.0f;
}

bool TrainingAlgorithem::IsDataNeeded(DataType type) const
{
    return type == DataType::Snc;
}

void TrainingAlgorithem::Update(std::vector<SncPackageData>&&) {}

void TrainingAlgorithem::InitTensorFlow() {}

void TrainingAlgorithem::Train(const std::map<std::string, std::vector<float>>&,
                               const std::map<std::string, std::vector<int>>&, float&)
{
}

void TrainingAlgorithem::Run(const std::map<std::string, std::vector<float>>&,
                             const std::map<std::string, std::vector<int>>&, std::map<std::string, std::vector<float>>&)
{
}

} // namespace Tolva::Computation
