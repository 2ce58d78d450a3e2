/*
 * Builds a clicker, an algorithm and a gesture recogniser for each model once, in maps keyed by
 * ModelType, and initialises each algorithm and recogniser. SetModel then only changes which
 * entries m_algorithm, m_gesturesRecognition and m_clicker point to. Each Update overload gives
 * one window to the current algorithm first, then passes its inputs and outputs on to the
 * recogniser and proportional control, the data recorder or the weight estimation, and calls the
 * optional TensorFlow callback. ProportionalControl and WeightEstimation are single objects kept
 * across model changes; SetModel repoints the proportional control's clicker.
 */
#include "HandInterfaceRecognition.h"

#include "Algorithems/BasicAlgorithemWithoutQuaternion.h"
#include "Algorithems/NeuralClickerAlgorithem.h"
#include "GesturePressureClicker.h"
#include "GestureRecognition/BasicGesturesRecognition.h"
#include "GestureRecognition/BasicLightGestureRecognition.h"
#include "PressureClicker.h"

namespace Tolva::Computation {

HandInterfaceRecognition::HandInterfaceRecognition(const std::string& modelPath, const std::string& writablePath,
                                                   std::shared_ptr<Logger> logger,
                                                   std::shared_ptr<Configuration> configuration,
                                                   std::shared_ptr<Calibration> calibration,
                                                   std::shared_ptr<DataRecorder> dataRecorder)
    : m_dataRecorder(std::move(dataRecorder)), m_logger(std::move(logger))
{
    // Embedded gets no clicker. The current clicker starts as AirMouse's, and the algorithms built
    // below take it from m_clicker.
    m_clickers[ModelType::AirMouse] = std::make_shared<PressureClicker>(m_logger);
    m_clickers[ModelType::BasicWithoutQuaternion] = std::make_shared<GesturePressureClicker>(m_logger, configuration);
    m_clickers[ModelType::PressureEvaluation] = std::make_shared<GesturePressureClicker>(m_logger, configuration);
    m_clickers[ModelType::WeightEvaluation] = std::make_shared<GesturePressureClicker>(m_logger, configuration);
    m_clicker = m_clickers[ModelType::AirMouse];

    m_algorithms[ModelType::AirMouse] = std::make_shared<BasicAlgorithemWithoutQuaternion>(modelPath, m_logger);
    m_algorithms[ModelType::BasicWithoutQuaternion] =
        std::make_shared<BasicAlgorithemWithoutQuaternion>(modelPath, m_logger);
    // m_clicker still holds AirMouse's PressureClicker here, so this algorithm gets that clicker,
    // not PressureEvaluation's own.
    m_algorithms[ModelType::PressureEvaluation] =
        std::make_shared<NeuralClickerAlgorithem>(modelPath, m_logger, m_clicker);
    m_algorithms[ModelType::Embedded] = std::make_shared<BasicAlgorithemWithoutQuaternion>(modelPath, m_logger);
    m_weightEstimation = std::make_unique<WeightEstimation>(modelPath, writablePath, m_logger, m_dataRecorder);
    // WeightEvaluation's algorithm is the same object the weight estimation trains, so a window
    // sent through the pipeline under that model also updates it.
    m_algorithms[ModelType::WeightEvaluation] = m_weightEstimation->m_trainingAlgorithem;
    // Embedded's algorithm is initialised here too, although SetModel never makes it current.
    for (auto& entry : m_algorithms) {
        entry.second->Init();
    }

    m_gesturesRecognitions[ModelType::AirMouse] = std::make_shared<BasicLightGestureRecognition>(
        ModelType::AirMouse, m_logger, calibration, configuration, m_clickers[ModelType::AirMouse]);
    m_gesturesRecognitions[ModelType::BasicWithoutQuaternion] = std::make_shared<BasicGesturesRecognition>(
        ModelType::BasicWithoutQuaternion, m_logger, calibration, configuration,
        m_clickers[ModelType::BasicWithoutQuaternion]);
    m_gesturesRecognitions[ModelType::PressureEvaluation] = std::make_shared<BasicGesturesRecognition>(
        ModelType::PressureEvaluation, m_logger, calibration, configuration,
        m_clickers[ModelType::PressureEvaluation]);
    // Model 4 reports its gestures to model 1's clicker.
    m_gesturesRecognitions[ModelType::WeightEvaluation] = std::make_shared<BasicGesturesRecognition>(
        ModelType::WeightEvaluation, m_logger, calibration, configuration,
        m_clickers[ModelType::BasicWithoutQuaternion]);
    for (auto& entry : m_gesturesRecognitions) {
        entry.second->Init();
    }

    m_proportionalControl = std::make_unique<ProportionalControl>(m_logger, calibration, configuration, m_clicker);
    // Update, Clear, UpdateNorm and Enabled dereference the current pointers, which are set only
    // here or by SetModel.
    SetModel(ModelType::AirMouse);
}

HandInterfaceRecognition::~HandInterfaceRecognition() = default;

void HandInterfaceRecognition::SetModel(ModelType model)
{
    // ModelType codes run 0..4 with WeightEvaluation last; a code of 7, for example, returns here
    // with nothing changed.
    const int code = static_cast<int>(model);
    if (code < 0 || code > static_cast<int>(ModelType::WeightEvaluation)) {
        return;
    }
    // Embedded is still recorded as the model and passed to the proportional control before the
    // early return below.
    m_modelType = model;
    m_proportionalControl->SetModelType(model);
    if (model == ModelType::Embedded) {
        return;
    }
    m_algorithm = m_algorithms[model];
    m_gesturesRecognition = m_gesturesRecognitions[model];
    m_clicker = m_clickers[model];
    // The proportional control is one object for all models, so its clicker must follow the
    // switch.
    m_proportionalControl->m_clicker = m_clicker;
}

// Only the current recogniser gets the hand. Selecting another model later brings back that
// recogniser's own hand, which is Left unless it was set before.
void HandInterfaceRecognition::SetHand(HandType hand)
{
    if (m_gesturesRecognition) {
        m_gesturesRecognition->SetHand(hand);
    }
}

void HandInterfaceRecognition::Clear()
{
    if (m_gesturesRecognition) {
        m_gesturesRecognition->Clear();
    }
}

// Unlike the other overloads, this one gives nothing to the data recorder. It feeds the recogniser
// and proportional control instead.
void HandInterfaceRecognition::Update(unsigned long, std::vector<SncPackageData>&& snc,
                                      std::vector<ImuNormPackageData>&& norm)
{
    // Both are bound before the algorithm runs. The consumers below read them after Update, with
    // the window just processed.
    const std::vector<std::vector<float>>& inputs = m_algorithm->GetTensorFlowInputs();
    const std::vector<std::vector<float>>& outputs = m_algorithm->GetTensorFlowOutputs();
    // Read-only for the algorithm: the recogniser reads the same SNC window after it.
    m_algorithm->Update(snc, norm);
    // A static empty vector gives the recogniser a valid reference when the algorithm has no
    // inputs. Only the first input row is passed on.
    static const std::vector<float> noInput;
    m_gesturesRecognition->Compute(snc, inputs.empty() ? noInput : inputs[0], outputs);
    m_proportionalControl->Compute(m_algorithm);
    if (m_onTensorFlowDataReadyCallBack) {
        m_onTensorFlowDataReadyCallBack(outputs);
    }
}

void HandInterfaceRecognition::Update(unsigned long, std::vector<ImuRawPackageData>&& accRaw)
{
    const std::vector<std::vector<float>>& outputs = m_algorithm->GetTensorFlowOutputs();
    // The raw accelerometer window is moved into the algorithm, and no recogniser or proportional
    // control runs for it.
    m_algorithm->Update(std::move(accRaw));
    m_dataRecorder->UpdateTensorFlowOutput(outputs);
    if (m_onTensorFlowDataReadyCallBack) {
        m_onTensorFlowDataReadyCallBack(outputs);
    }
}

void HandInterfaceRecognition::Update(unsigned long, std::vector<SncPackageData>&& snc)
{
    const std::vector<std::vector<float>>& outputs = m_algorithm->GetTensorFlowOutputs();
    // Read-only for the algorithm: the weight estimation reads the same window after it.
    m_algorithm->Update(snc);
    m_dataRecorder->UpdateTensorFlowOutput(outputs);
    if (m_onTensorFlowDataReadyCallBack) {
        m_onTensorFlowDataReadyCallBack(outputs);
    }
    // The weight estimation runs after the callback, on the same window the algorithm has already
    // seen.
    m_weightEstimation->Compute(snc);
}

void HandInterfaceRecognition::Update(unsigned long, std::vector<SncPackageData>&& snc,
                                      std::vector<ImuRawPackageData>&& accRaw, std::vector<ImuRawPackageData>&& gyro)
{
    const std::vector<std::vector<float>>& outputs = m_algorithm->GetTensorFlowOutputs();
    // All three windows are moved into the algorithm, and nothing reads them after this call.
    m_algorithm->Update(std::move(snc), std::move(accRaw), std::move(gyro));
    m_dataRecorder->UpdateTensorFlowOutput(outputs);
    if (m_onTensorFlowDataReadyCallBack) {
        m_onTensorFlowDataReadyCallBack(outputs);
    }
}

void HandInterfaceRecognition::UpdateNorm(ImuNormPackageData& record) const
{
    // Goes to the clicker current now, which after SetModel(Embedded) is still the previous
    // model's.
    m_clicker->UpdateNorm(record);
}

void HandInterfaceRecognition::SetOnAirMouseButtonChangedCallback(std::function<void(uint8_t)> callback)
{
    m_clicker->SetOnButtonChangedCallback(std::move(callback));
}

void HandInterfaceRecognition::SetOnProportionalReadyCallBack(std::function<void(float)> callback)
{
    // Stored in the single proportional control, so it survives model changes, unlike the
    // clicker's button callback.
    m_proportionalControl->m_onProportionalReady = std::move(callback);
}

void HandInterfaceRecognition::SetOnWeightReadyCallBack(std::function<void(float)> callback)
{
    m_weightEstimation->m_onWeightReadyCallBack = std::move(callback);
}

float HandInterfaceRecognition::TrainWeightEstimation()
{
    return m_weightEstimation->Train();
}

// Only the current recogniser and clicker are asked, so a button callback set on a clicker of a
// model no longer selected does not count.
bool HandInterfaceRecognition::Enabled() const
{
    return m_proportionalControl->Enabled() || m_gesturesRecognition->Enabled() ||
           static_cast<bool>(m_onTensorFlowDataReadyCallBack) || static_cast<bool>(m_clicker->m_onButtonChanged) ||
           m_embeddedLevitapCallbackEnabled || static_cast<bool>(m_weightEstimation->m_onWeightReadyCallBack);
}

} // namespace Tolva::Computation
