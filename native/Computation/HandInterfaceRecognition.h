#pragma once

// The recognition pipeline of one handle. Every model's algorithm, recogniser and
// clicker is built once; selecting a model switches which of them is current.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Algorithems/Algorithm.h"
#include "Calibration.h"
#include "Clicker.h"
#include "Configuration.h"
#include "DataRecorder.h"
#include "Enumerations.h"
#include "GestureRecognition/GesturesRecognition.h"
#include "Logger.h"
#include "PackageData.h"
#include "ProportionalControl.h"
#include "WeightEstimation.h"

namespace Tolva::Computation {

class HandInterfaceRecognition {
public:
    HandInterfaceRecognition(const std::string& modelPath, const std::string& writablePath,
                             std::shared_ptr<Logger> logger, std::shared_ptr<Configuration> configuration,
                             std::shared_ptr<Calibration> calibration, std::shared_ptr<DataRecorder> dataRecorder);
    ~HandInterfaceRecognition();

    // Codes outside 0..4 are refused and change nothing; Embedded keeps the parts
    // of the model selected before it.
    void SetModel(ModelType model);
    void SetHand(HandType hand);
    void Clear();

    void Update(unsigned long frame, std::vector<SncPackageData>&& snc, std::vector<ImuNormPackageData>&& norm);
    void Update(unsigned long frame, std::vector<ImuRawPackageData>&& accRaw);
    void Update(unsigned long frame, std::vector<SncPackageData>&& snc);
    void Update(unsigned long frame, std::vector<SncPackageData>&& snc, std::vector<ImuRawPackageData>&& accRaw,
                std::vector<ImuRawPackageData>&& gyro);
    void UpdateNorm(ImuNormPackageData& record) const;

    // Goes to the clicker current now; a later model change does not move it.
    void SetOnAirMouseButtonChangedCallback(std::function<void(uint8_t)> callback);
    void SetOnProportionalReadyCallBack(std::function<void(float)> callback);
    void SetOnWeightReadyCallBack(std::function<void(float)> callback);
    float TrainWeightEstimation();

    // True while any consumer of the pipeline is active; the navigation flag does not count.
    bool Enabled() const;

    std::map<ModelType, std::shared_ptr<Clicker>> m_clickers;
    std::shared_ptr<Clicker> m_clicker;
    std::unique_ptr<ProportionalControl> m_proportionalControl;
    std::unique_ptr<WeightEstimation> m_weightEstimation;
    std::map<ModelType, std::shared_ptr<GesturesRecognition>> m_gesturesRecognitions;
    std::shared_ptr<GesturesRecognition> m_gesturesRecognition;
    std::function<void(const std::vector<std::vector<float>>&)> m_onTensorFlowDataReadyCallBack;
    std::map<ModelType, std::shared_ptr<Algorithm>> m_algorithms;
    std::shared_ptr<Algorithm> m_algorithm;
    std::shared_ptr<DataRecorder> m_dataRecorder;
    std::shared_ptr<Logger> m_logger;
    ModelType m_modelType = ModelType::AirMouse;
    bool m_navigationCallbackEnabled = false;
    bool m_embeddedLevitapCallbackEnabled = false;
};

} // namespace Tolva::Computation
