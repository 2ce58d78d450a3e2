#pragma once

// The object behind one computation handle: owns the payload parser and the
// recognition pipeline of one band, shares the calibration store and the recorder
// with the pipeline, and delivers raw samples and results through its callbacks,
// all inside the call that brought the payload.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CalibrationWindowParameters.h"
#include "Configuration.h"
#include "Enumerations.h"
#include "Logger.h"
#include "PackageData.h"
#include "Timer.h"

namespace Tolva::Computation {

class HandInterfaceRecognition;

class ComputationManager {
public:
    // `statisticsClock` drives the package-rate statistics of the parser; empty
    // means the steady clock.
    ComputationManager(int index, const std::string& modelPath, const std::string& writablePath,
                       std::shared_ptr<Logger> logger, std::shared_ptr<Configuration> configuration,
                       Timer::MonotonicClock statisticsClock = {});
    // Must not run while another operation of this manager runs or waits.
    ~ComputationManager();

    ComputationManager(const ComputationManager&) = delete;
    ComputationManager& operator=(const ComputationManager&) = delete;

    // Every operation (the static ones aside) holds the manager's mutex, so any
    // operation may be called from any thread. Callbacks run with the mutex held,
    // and a call from inside one of this manager's callbacks, on the thread that
    // holds the mutex, is nested in the operation that runs the callback. There,
    // an operation that only reads answers truly: the Get... and Is... operations,
    // GetJsonRecording, GetRecordingSize, ParseQuaternion and PrintSncTimer. Every
    // other one changes the manager, and logs an error and returns its neutral
    // answer (false, 0, empty) without acting.

    // True on the thread that is inside one of this manager's operations, that
    // is, inside one of its callbacks.
    bool IsInsideCallback() const;

    void HandleData(const std::vector<uint8_t>& bytes);
    // The same, reading the bytes in place.
    void HandleData(const uint8_t* data, size_t length);
    // A code outside 0..4 is logged and leaves the manager as it was.
    void SetModel(ModelType model);
    int GetModel();
    void SetHand(HandType hand);
    HandType GetHand();
    void Clear();
    // Negative or unknown types are not needed.
    bool IsDataNeeded(DataType type) const;

    void SetOnSncPackageReadyCallBack(std::function<void(SncPackageData&)> callback);
    void SetImuAccNormPackageReadyCallBack(std::function<void(ImuNormPackageData&)> callback);
    void SetImuQuaternionPackageReadyCallBack(std::function<void(ImuQuaternionPackageData&)> callback);
    void SetImuGyroPackageReadyCallBack(std::function<void(ImuRawPackageData&)> callback);
    void SetImuAccRawPackageReadyCallBack(std::function<void(ImuRawPackageData&)> callback);
    void SetOnGestureReadyCallBack(std::function<void(GestureType)> callback);
    void SetOnProportionalReadyCallBack(std::function<void(float)> callback);
    void SetOnWeightReadyCallBack(std::function<void(float)> callback);
    void SetOnAirMouseButtonChangedCallback(std::function<void(unsigned char)> callback);
    void SetOnTensorFlowDataReadyCallBack(std::function<void(const std::vector<std::vector<float>>&)> callback);
    void SetNavigationCallbackEnabled(bool enabled);
    void SetEmbeddedLevitapCallbackEnabled(bool enabled);

    void EnableRecording();
    void DisableRecording();
    bool IsRecordingEnabled();
    bool StartRecording(const std::string& metadataJson, const std::vector<RecordingDataType>& types, int maxSeconds);
    bool StopRecording();
    std::string GetJsonRecording();
    // 64 bits everywhere, as long has only 32 on Windows.
    std::int64_t GetRecordingSize() const;
    void RecordEvent(EventType type, const std::string& name);
    void RecordPressure(float value);
    void RecordFSR(int value);
    void RecordSnc(SncPackageData& record);

    void CalibrateGesture(GestureType gesture);
    void ClearGestureCalibration();
    void ClearGestureCalibration(GestureType gesture);
    void RefineGestureCalibration();
    void DeleteLastGestureEmbedding();
    void SetCalibration(const std::string& json);
    void SetOnCalibrationChangedCallback(
        std::function<void(GestureType, const CalibrationWindowParameters&)> callback);
    void SetOnCalibrationFinishedCallback(std::function<void(const std::string&)> callback);
    float GetCalibrationProgress() const;
    bool IsGestureCalibrationReady() const;
    bool IsGestureCalibrationEnabled() const;
    void SetIsGestureCalibrationEnabled(bool enabled);
    bool IsPressureCalibrationEnabled() const;
    void SetIsPressureCalibrationEnabled(bool enabled);
    void SetProportionalCalibrationMode(int mode);

    bool StartWeightEstimationRecording(int weight);
    void StopWeightEstimationRecording();
    float TrainWeightEstimation();
    int GetWeightEstimationNumOfWeights();

    bool ParseQuaternion(const std::vector<uint8_t>& bytes, ImuQuaternionPackageData& record);
    void PrintSncTimer();
    std::string GetModelVersion();
    void SetToCoolDown();

    static std::string GetFileData(const std::string& path);
    static std::string ToString(ModelType model);
    static std::string ToString(GestureType gesture);
    static std::string ToString(HandType hand);
    static std::string ToString(RecordingDataType type);
    static std::string ToString(WindowQualityType quality);
    static GestureType FromString(const std::string& text);
    static bool IsBasicGesture(GestureType gesture);
    static bool IsGesture(GestureType gesture);

    class impl;

protected:
    // The pipeline, for a test that stands in for its model stage; null when the
    // construction failed before building it.
    HandInterfaceRecognition* GetHandInterfaceRecognition();

private:
    std::unique_ptr<impl> m_impl;
};

} // namespace Tolva::Computation
