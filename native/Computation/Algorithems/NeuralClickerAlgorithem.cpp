/*
 * Combines four clicker models into one algorithm. It routes each sensor window to the model that
 * reads it, chains the recurrent model's raw pair into the tap-stage model, gathers every model's
 * processed outputs into one list, and turns the recurrent model's decision into button changes.
 * Both Update overloads end in FinishUpdate, so the tap-stage model, the output list and the
 * decision advance once per window. m_models is a map keyed by ModelType, so every loop over it
 * visits the recurrent, gyroscope, SNC and tap-stage models in that order. m_state holds the
 * button state, which goes to the clicker only when it changes.
 */
#include "NeuralClickerAlgorithem.h"

#include <algorithm>

#include "Clicker.h"
#include "NeuralClicker/GyroNeuralClickerAlgorithem.h"
#include "NeuralClicker/RnnNeuralClickerAlgorithem.h"
#include "NeuralClicker/SncNeuralClickerAlgorithem.h"
#include "NeuralClicker/TabStageAlgorithem.h"

namespace Tolva::Computation {

NeuralClickerAlgorithem::NeuralClickerAlgorithem(const std::string& modelPath, std::shared_ptr<Logger> logger,
                                                 std::shared_ptr<Clicker> clicker)
    : Algorithm(std::move(logger)), m_clicker(std::move(clicker))
{
    // Each model appends its own file name to modelPath, so modelPath must end where a file name
    // can follow.
    m_models[RnnModel] = std::make_shared<RnnNeuralClickerAlgorithem>(modelPath, m_logger);
    m_models[GyroModel] = std::make_shared<GyroNeuralClickerAlgorithem>(modelPath, m_logger);
    m_models[SncModel] = std::make_shared<SncNeuralClickerAlgorithem>(modelPath, m_logger);
    m_models[TabStageModel] = std::make_shared<TabStageAlgorithem>(modelPath, m_logger);
}

void NeuralClickerAlgorithem::Init()
{
    for (auto& entry : m_models) {
        entry.second->Init();
    }
}

std::string NeuralClickerAlgorithem::GetModelVersion() const
{
    return "NeuralClickerAlgorithem";
}

float NeuralClickerAlgorithem::GetTensorFlowProportionalOutput(bool) const
{
    return 0.0f;
}

bool NeuralClickerAlgorithem::IsDataNeeded(DataType type) const
{
    return std::any_of(m_models.begin(), m_models.end(),
                       [type](const auto& entry) { return entry.second->IsDataNeeded(type); });
}

void NeuralClickerAlgorithem::Update(std::vector<ImuRawPackageData>&& accRaw)
{
    // Only the recurrent model is fed here; the gyroscope and SNC models keep their last outputs,
    // which FinishUpdate still gathers and decides on.
    m_models[RnnModel]->Update(std::move(accRaw));
    FinishUpdate();
}

void NeuralClickerAlgorithem::Update(std::vector<SncPackageData>&& snc, std::vector<ImuRawPackageData>&& accRaw,
                                     std::vector<ImuRawPackageData>&& gyro)
{
    m_models[RnnModel]->Update(std::move(accRaw));
    m_models[GyroModel]->Update(std::move(gyro));
    // The last packages the SNC model takes; a shorter window is passed whole.
    const std::size_t count =
        std::min<std::size_t>(m_models[SncModel]->GetNumOfSncPackagesInWindow(), snc.size());
    // Example: 20 SNC packages and a model window of 17 erase the first 3; with 10 packages, count
    // is 10 and nothing is erased.
    snc.erase(snc.begin(), snc.end() - static_cast<std::ptrdiff_t>(count));
    m_models[SncModel]->Update(snc);
    FinishUpdate();
}

unsigned NeuralClickerAlgorithem::GetNumOfSncPackagesInWindow() const
{
    // Each window getter takes the maximum over the models, so one window covers the longest need,
    // and the SNC overload trims the excess for the SNC model.
    return LargestWindow(&Algorithm::GetNumOfSncPackagesInWindow);
}

unsigned NeuralClickerAlgorithem::GetNumOfImuAccNormPackagesInWindow() const
{
    return 0;
}

unsigned NeuralClickerAlgorithem::GetNumOfImuQuaternionPackagesInWindow() const
{
    return 0;
}

unsigned NeuralClickerAlgorithem::GetNumOfImuAccRawPackagesInWindow() const
{
    return LargestWindow(&Algorithm::GetNumOfImuAccRawPackagesInWindow);
}

unsigned NeuralClickerAlgorithem::GetNumOfImuGyroPackagesInWindow() const
{
    return LargestWindow(&Algorithm::GetNumOfImuGyroPackagesInWindow);
}

void NeuralClickerAlgorithem::FinishUpdate()
{
    const std::vector<float>& rnnOutput = m_models[RnnModel]->GetTensorFlowOutputs()[0];
    // Values 2 and 3 are the recurrent model's raw pair, not its direction. The deque grows by two
    // here, and the tap-stage model trims it back to eight.
    m_rnnOutputHistory.push_back(rnnOutput[2]);
    m_rnnOutputHistory.push_back(rnnOutput[3]);
    m_models[TabStageModel]->Update(m_rnnOutputHistory);

    // Copies into the vectors already held, so a warm update allocates nothing here.
    std::size_t index = 0;
    for (const auto& entry : m_models) {
        for (const std::vector<float>& output : entry.second->GetTensorFlowOutputs()) {
            if (index == m_outputs.size()) {
                m_outputs.emplace_back();
            }
            m_outputs[index++].assign(output.begin(), output.end());
        }
    }
    // index now equals the total vector count; shrinking drops vectors left over from an update
    // that produced more.
    m_outputs.resize(index);

    ComputePressRelease();
}

void NeuralClickerAlgorithem::ComputePressRelease()
{
    // Nobody listens: the models' decision queues stay as they are.
    if (!m_clicker || !m_clicker->m_onButtonChanged) {
        return;
    }
    // Every model decides, so every model's queues advance; only the recurrent model's answer counts.
    ModelNeuralClickerAlgorithem::PressOrRelease rnnResult = ModelNeuralClickerAlgorithem::Undecided;
    for (auto& entry : m_models) {
        const ModelNeuralClickerAlgorithem::PressOrRelease result = entry.second->ComputePressOrRelease();
        if (entry.first == RnnModel) {
            rnnResult = result;
        }
    }
    // Undecided leaves the button state as it is; Release maps to Idle.
    switch (rnnResult) {
    case ModelNeuralClickerAlgorithem::Press:
        UpdateState(Press);
        break;
    case ModelNeuralClickerAlgorithem::Release:
        UpdateState(Idle);
        break;
    default:
        break;
    }
}

void NeuralClickerAlgorithem::UpdateState(State state)
{
    // Repeated answers are dropped: a run of Press answers calls UpdateButtons(1) once, and a
    // Release while Idle reports nothing.
    if (state == m_state) {
        return;
    }
    m_state = state;
    if (state == Press) {
        InfoMessage(m_logger) << "NeuralClickerAlgorithem ************ Press : ";
        m_clicker->UpdateButtons(1);
    } else if (state == Idle) {
        InfoMessage(m_logger) << "NeuralClickerAlgorithem ************ Idle : ";
        m_clicker->UpdateButtons(0);
    }
}

unsigned NeuralClickerAlgorithem::LargestWindow(unsigned (Algorithm::*windowLength)() const) const
{
    unsigned largest = 0;
    for (const auto& entry : m_models) {
        // The call through the member pointer dispatches virtually, so each model's own window
        // length is compared.
        largest = std::max(largest, ((*entry.second).*windowLength)());
    }
    return largest;
}

} // namespace Tolva::Computation
