#include "ComputationManager.h"

#include <atomic>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "Calibration.h"
#include "DataRecorder.h"
#include "HandInterfaceRecognition.h"
#include "Parser.h"
#include "Timer.h"

namespace Tolva::Computation {

class ComputationManager::impl {
public:
    // Holds the manager's mutex for one operation. When the calling thread holds it
    // already (a callback calling back into its own manager), it takes nothing and
    // reports that the operation must not run: locking again would deadlock.
    class Lock {
    public:
        Lock(const impl& owner, const char* operation) : m_owner(owner)
        {
            if (m_owner.m_holder.load(std::memory_order_acquire) == std::this_thread::get_id()) {
                ErrorMessage(m_owner.m_logger) << "ComputationManager::" << operation
                                               << " called from inside a callback of the same handle; ignored";
                return;
            }
            m_owner.m_mutex.lock();
            m_owner.m_holder.store(std::this_thread::get_id(), std::memory_order_release);
            m_locked = true;
        }
        ~Lock()
        {
            if (m_locked) {
                m_owner.m_holder.store(std::thread::id(), std::memory_order_release);
                m_owner.m_mutex.unlock();
            }
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        explicit operator bool() const { return m_locked; }

    private:
        const impl& m_owner;
        bool m_locked = false;
    };

    // Releases the records of one payload however its dispatch ends.
    class PackageBatch {
    public:
        explicit PackageBatch(std::vector<PackageData*>& packages) : m_packages(packages) {}
        ~PackageBatch()
        {
            for (PackageData*& record : m_packages) {
                PackageDataDeleter()(record);
                record = nullptr;
            }
            m_packages.clear();
        }
        PackageBatch(const PackageBatch&) = delete;
        PackageBatch& operator=(const PackageBatch&) = delete;

    private:
        std::vector<PackageData*>& m_packages;
    };

    impl(int index, const std::string& modelPath, const std::string& writablePath, std::shared_ptr<Logger> logger,
         std::shared_ptr<Configuration> configuration)
        : m_logger(std::move(logger)),
          m_dataTimer("Data timer", m_logger, 150),
          m_configuration(std::move(configuration))
    {
        DebugMessage(m_logger) << "Device " << index << "ComputationManager::impl" << "\n";
        try {
            m_dataRecorder = std::make_shared<DataRecorder>(m_logger);
            m_calibration = std::make_shared<Calibration>(m_logger);
            m_handInterfaceRecognition = std::make_unique<HandInterfaceRecognition>(
                modelPath, writablePath, m_logger, m_configuration, m_calibration, m_dataRecorder);
            m_parser = std::make_unique<Parser>(m_logger, m_configuration);
            {
                Lock lock(*this, "SetHand");
                SetHandInternal(HandType::Left);
            }
            SetModel(ModelType::AirMouse);
        } catch (const std::exception& e) {
            ErrorMessage(m_logger) << "Initialization Tolva error " << e.what();
        } catch (...) {
            ErrorMessage(m_logger) << "Initialization Tolva error ";
        }
    }

    void HandleData(const std::vector<uint8_t>& bytes)
    {
        Lock lock(*this, "HandleData");
        // The parser is built last: with it the whole chain is there.
        if (!lock || !m_parser) {
            return;
        }
        try {
            PackageBatch batch(m_packages);
            m_parser->HandleData(bytes, m_packages);
            HandlePackages(m_packages);
            UpdateHandInterfaceAlgorithm();
        } catch (const std::exception& e) {
            ErrorMessage(m_logger) << "Handle DATA Tolva error " << e.what();
        } catch (...) {
            ErrorMessage(m_logger) << "Handle DATA Tolva error ";
        }
    }

    void SetModel(ModelType model)
    {
        const int code = static_cast<int>(model);
        if (code < static_cast<int>(ModelType::AirMouse) || code > static_cast<int>(ModelType::WeightEvaluation)) {
            ErrorMessage(m_logger) << "SetAlgorithemMode wrong model type " << code;
            return;
        }
        Lock lock(*this, "SetModel");
        if (!lock) {
            return;
        }
        DebugMessage(m_logger) << "SetAlgorithemMode " << ComputationManager::ToString(model);
        if (m_handInterfaceRecognition) {
            m_handInterfaceRecognition->SetModel(model);
        }
        SetHandInternal(m_hand);
        if (m_calibration) {
            m_calibration->SetModel(model);
        }
        Clear();
    }

    int GetModel()
    {
        Lock lock(*this, "GetModel");
        if (!lock || !m_handInterfaceRecognition) {
            return 0;
        }
        return static_cast<int>(m_handInterfaceRecognition->m_modelType);
    }

    void SetHand(HandType hand)
    {
        Lock lock(*this, "SetHand");
        if (lock) {
            SetHandInternal(hand);
        }
    }

    void Clear()
    {
        DebugMessage(m_logger) << "Clear ComputationManager";
        m_frameNum = 0;
        if (m_parser) {
            m_parser->Clear();
        }
        if (m_handInterfaceRecognition) {
            m_handInterfaceRecognition->Clear();
        }
    }

    bool IsDataNeeded(DataType type) const
    {
        const int code = static_cast<int>(type);
        if (code < 0) {
            return false;
        }
        const HandInterfaceRecognition* pipeline = m_handInterfaceRecognition.get();
        if (type == DataType::Navigation && pipeline && pipeline->m_navigationCallbackEnabled) {
            return true;
        }
        if (pipeline && pipeline->Enabled()) {
            if (pipeline->m_modelType != ModelType::Embedded) {
                if (pipeline->m_algorithm && pipeline->m_algorithm->IsDataNeeded(type)) {
                    return true;
                }
            } else if (type == DataType::Gesture) {
                if (pipeline->m_gesturesRecognition && pipeline->m_gesturesRecognition->Enabled()) {
                    return true;
                }
            } else if (type == DataType::EmbeddedLevitap) {
                if (pipeline->m_embeddedLevitapCallbackEnabled) {
                    return true;
                }
            } else if (type == DataType::Pressure) {
                if (pipeline->m_proportionalControl->Enabled()) {
                    return true;
                }
            }
        }
        if (m_dataRecorder && m_dataRecorder->IsDataNeeded(type)) {
            return true;
        }
        switch (type) {
        case DataType::Snc: return static_cast<bool>(m_onSncPackageReadyCallBack);
        case DataType::ImuAccNorm: return static_cast<bool>(m_onImuAccNormPackageReadyCallBack);
        case DataType::ImuQuaternion: return static_cast<bool>(m_onImuQuaternionPackageReadyCallBack);
        case DataType::ImuGyro: return static_cast<bool>(m_onImuGyroPackageReadyCallBack);
        case DataType::ImuAccRaw: return static_cast<bool>(m_onImuAccRawPackageReadyCallBack);
        default: return false;
        }
    }

    template <typename Callback>
    void SetCallback(Callback& target, Callback callback, const char* operation)
    {
        Lock lock(*this, operation);
        if (lock) {
            target = std::move(callback);
        }
    }

    void SetOnGestureReadyCallBack(std::function<void(GestureType)> callback)
    {
        Lock lock(*this, "SetOnGestureReadyCallBack");
        if (!lock || !m_handInterfaceRecognition) {
            return;
        }
        Clear();
        m_handInterfaceRecognition->m_gesturesRecognition->SetOnGestureReadyCallBack(std::move(callback));
    }

    void SetOnProportionalReadyCallBack(std::function<void(float)> callback)
    {
        Lock lock(*this, "SetOnProportionalReadyCallBack");
        if (!lock || !m_handInterfaceRecognition) {
            return;
        }
        Clear();
        m_handInterfaceRecognition->SetOnProportionalReadyCallBack(std::move(callback));
    }

    void SetOnWeightReadyCallBack(std::function<void(float)> callback)
    {
        Lock lock(*this, "SetOnWeightReadyCallBack");
        if (!lock || !m_handInterfaceRecognition) {
            return;
        }
        Clear();
        m_handInterfaceRecognition->SetOnWeightReadyCallBack(std::move(callback));
    }

    void SetOnAirMouseButtonChangedCallback(std::function<void(unsigned char)> callback)
    {
        Lock lock(*this, "SetOnAirMouseButtonChangedCallback");
        if (!lock || !m_handInterfaceRecognition) {
            return;
        }
        m_handInterfaceRecognition->SetOnAirMouseButtonChangedCallback(std::move(callback));
    }

    void SetOnTensorFlowDataReadyCallBack(std::function<void(const std::vector<std::vector<float>>&)> callback)
    {
        Lock lock(*this, "SetOnTensorFlowDataReadyCallBack");
        if (lock && m_handInterfaceRecognition) {
            m_handInterfaceRecognition->m_onTensorFlowDataReadyCallBack = std::move(callback);
        }
    }

    void SetNavigationCallbackEnabled(bool enabled)
    {
        Lock lock(*this, "SetNavigationCallbackEnabled");
        if (lock && m_handInterfaceRecognition) {
            m_handInterfaceRecognition->m_navigationCallbackEnabled = enabled;
        }
    }

    void SetEmbeddedLevitapCallbackEnabled(bool enabled)
    {
        Lock lock(*this, "SetEmbeddedLevitapCallbackEnabled");
        if (lock && m_handInterfaceRecognition) {
            m_handInterfaceRecognition->m_embeddedLevitapCallbackEnabled = enabled;
        }
    }

    // Runs `action` on the recorder under the mutex; `neutral` when re-entered or
    // when the recorder is missing.
    template <typename Result, typename Action>
    Result WithRecorder(const char* operation, Result neutral, Action action)
    {
        Lock lock(*this, operation);
        if (!lock || !m_dataRecorder) {
            return neutral;
        }
        return action(*m_dataRecorder);
    }

    template <typename Result, typename Action>
    Result WithCalibration(const char* operation, Result neutral, Action action)
    {
        Lock lock(*this, operation);
        if (!lock || !m_calibration) {
            return neutral;
        }
        return action(*m_calibration);
    }

    template <typename Result, typename Action>
    Result WithPipeline(const char* operation, Result neutral, Action action)
    {
        Lock lock(*this, operation);
        if (!lock || !m_handInterfaceRecognition) {
            return neutral;
        }
        return action(*m_handInterfaceRecognition);
    }

    void SetHandInternal(HandType hand)
    {
        m_hand = hand;
        DebugMessage(m_logger) << "SetHandInternal " << ComputationManager::ToString(hand);
        Clear();
        if (m_parser) {
            m_parser->SetHand(hand);
        }
        if (m_handInterfaceRecognition) {
            m_handInterfaceRecognition->SetHand(hand);
        }
        if (m_calibration) {
            m_calibration->SetHand(hand);
        }
    }

    void HandlePackages(std::vector<PackageData*>& packages)
    {
        HandInterfaceRecognition& pipeline = *m_handInterfaceRecognition;
        for (PackageData*& slot : packages) {
            // Taken out of the batch first, so the record is released even when a
            // callback throws.
            PackageDataPtr record(slot);
            slot = nullptr;
            const Algorithm& algorithm = *pipeline.m_algorithm;
            switch (record->packageType) {
            case PackageType::ImuAccNorm: {
                auto& norm = static_cast<ImuNormPackageData&>(*record);
                if (m_onImuAccNormPackageReadyCallBack) {
                    m_onImuAccNormPackageReadyCallBack(norm);
                }
                pipeline.UpdateNorm(norm);
                m_parser->PopLastImuAccNormValue(algorithm.GetNumOfImuAccNormPackagesInWindow());
                break;
            }
            case PackageType::Snc: {
                auto& snc = static_cast<SncPackageData&>(*record);
                if (m_onSncPackageReadyCallBack) {
                    m_onSncPackageReadyCallBack(snc);
                }
                m_dataRecorder->RecordSnc(snc);
                m_parser->PopLastSncValue(algorithm.GetNumOfSncPackagesInWindow());
                break;
            }
            case PackageType::ImuGyro: {
                auto& gyro = static_cast<ImuRawPackageData&>(*record);
                if (m_onImuGyroPackageReadyCallBack) {
                    m_onImuGyroPackageReadyCallBack(gyro);
                }
                m_parser->PopLastImuGyroValue(algorithm.GetNumOfImuGyroPackagesInWindow());
                m_dataRecorder->RecordGyro(gyro);
                break;
            }
            case PackageType::ImuAccRaw: {
                auto& accRaw = static_cast<ImuRawPackageData&>(*record);
                if (m_onImuAccRawPackageReadyCallBack) {
                    m_onImuAccRawPackageReadyCallBack(accRaw);
                }
                m_parser->PopLastImuAccRawValue(algorithm.GetNumOfImuAccRawPackagesInWindow());
                m_dataRecorder->RecordImuAccRaw(accRaw);
                break;
            }
            case PackageType::ImuQuaternion: {
                auto& quaternion = static_cast<ImuQuaternionPackageData&>(*record);
                if (m_onImuQuaternionPackageReadyCallBack) {
                    m_onImuQuaternionPackageReadyCallBack(quaternion);
                }
                m_parser->PopLastImuQuaternionValue(algorithm.GetNumOfImuQuaternionPackagesInWindow());
                break;
            }
            default:
                break;
            }
        }
    }

    void UpdateHandInterfaceAlgorithm()
    {
        UpdateFrameNum(m_frameNum);
        HandInterfaceRecognition& pipeline = *m_handInterfaceRecognition;
        if (!pipeline.Enabled()) {
            return;
        }
        const Algorithm& algorithm = *pipeline.m_algorithm;
        switch (pipeline.m_modelType) {
        case ModelType::AirMouse:
        case ModelType::BasicWithoutQuaternion: {
            std::vector<SncPackageData> snc;
            if (!m_parser->GetSncValues(algorithm.GetNumOfSncPackagesInWindow(), snc)) {
                return;
            }
            std::vector<ImuNormPackageData> norm;
            if (!m_parser->GetImuAccNormValues(algorithm.GetNumOfImuAccNormPackagesInWindow(), norm)) {
                return;
            }
            pipeline.Update(m_frameNum, std::move(snc), std::move(norm));
            break;
        }
        case ModelType::PressureEvaluation: {
            std::vector<ImuRawPackageData> accRaw;
            if (m_parser->GetImuAccRawValues(algorithm.GetNumOfImuAccRawPackagesInWindow(), accRaw)) {
                pipeline.Update(m_frameNum, std::move(accRaw));
            }
            break;
        }
        case ModelType::WeightEvaluation: {
            std::vector<SncPackageData> snc;
            if (m_parser->GetSncValues(algorithm.GetNumOfSncPackagesInWindow(), snc)) {
                pipeline.Update(m_frameNum, std::move(snc));
            }
            break;
        }
        default:
            break;
        }
    }

    static void UpdateFrameNum(unsigned long& frameNum)
    {
        ++frameNum;
        if (frameNum == 0) {
            frameNum = 1;
        }
    }

    std::unique_ptr<Parser> m_parser;
    std::shared_ptr<Calibration> m_calibration;
    std::shared_ptr<DataRecorder> m_dataRecorder;
    std::unique_ptr<HandInterfaceRecognition> m_handInterfaceRecognition;
    std::function<void(SncPackageData&)> m_onSncPackageReadyCallBack;
    std::function<void(ImuNormPackageData&)> m_onImuAccNormPackageReadyCallBack;
    std::function<void(ImuQuaternionPackageData&)> m_onImuQuaternionPackageReadyCallBack;
    std::function<void(ImuRawPackageData&)> m_onImuGyroPackageReadyCallBack;
    std::function<void(ImuRawPackageData&)> m_onImuAccRawPackageReadyCallBack;
    std::shared_ptr<Logger> m_logger;
    unsigned long m_frameNum = 0;
    Timer m_dataTimer;
    mutable std::mutex m_mutex;
    std::shared_ptr<Configuration> m_configuration;
    HandType m_hand = HandType::Left;
    // The thread holding m_mutex, so a call from inside a callback is recognised.
    mutable std::atomic<std::thread::id> m_holder{std::thread::id()};
    // The records of the payload being handled, reused from payload to payload.
    std::vector<PackageData*> m_packages;
};

ComputationManager::ComputationManager(int index, const std::string& modelPath, const std::string& writablePath,
                                       std::shared_ptr<Logger> logger, std::shared_ptr<Configuration> configuration)
    : m_impl(std::make_unique<impl>(index, modelPath, writablePath, std::move(logger), std::move(configuration)))
{
}

ComputationManager::~ComputationManager() = default;

void ComputationManager::HandleData(const std::vector<uint8_t>& bytes) { m_impl->HandleData(bytes); }
void ComputationManager::SetModel(ModelType model) { m_impl->SetModel(model); }
int ComputationManager::GetModel() { return m_impl->GetModel(); }
void ComputationManager::SetHand(HandType hand) { m_impl->SetHand(hand); }
HandType ComputationManager::GetHand() { return m_impl->m_hand; }
void ComputationManager::Clear() { m_impl->Clear(); }
bool ComputationManager::IsDataNeeded(DataType type) const { return m_impl->IsDataNeeded(type); }

void ComputationManager::SetOnSncPackageReadyCallBack(std::function<void(SncPackageData&)> callback)
{
    m_impl->SetCallback(m_impl->m_onSncPackageReadyCallBack, std::move(callback), "SetOnSncPackageReadyCallBack");
}

void ComputationManager::SetImuAccNormPackageReadyCallBack(std::function<void(ImuNormPackageData&)> callback)
{
    m_impl->SetCallback(m_impl->m_onImuAccNormPackageReadyCallBack, std::move(callback),
                        "SetImuAccNormPackageReadyCallBack");
}

void ComputationManager::SetImuQuaternionPackageReadyCallBack(
    std::function<void(ImuQuaternionPackageData&)> callback)
{
    m_impl->SetCallback(m_impl->m_onImuQuaternionPackageReadyCallBack, std::move(callback),
                        "SetImuQuaternionPackageReadyCallBack");
}

void ComputationManager::SetImuGyroPackageReadyCallBack(std::function<void(ImuRawPackageData&)> callback)
{
    m_impl->SetCallback(m_impl->m_onImuGyroPackageReadyCallBack, std::move(callback),
                        "SetImuGyroPackageReadyCallBack");
}

void ComputationManager::SetImuAccRawPackageReadyCallBack(std::function<void(ImuRawPackageData&)> callback)
{
    m_impl->SetCallback(m_impl->m_onImuAccRawPackageReadyCallBack, std::move(callback),
                        "SetImuAccRawPackageReadyCallBack");
}

void ComputationManager::SetOnGestureReadyCallBack(std::function<void(GestureType)> callback)
{
    m_impl->SetOnGestureReadyCallBack(std::move(callback));
}

void ComputationManager::SetOnProportionalReadyCallBack(std::function<void(float)> callback)
{
    m_impl->SetOnProportionalReadyCallBack(std::move(callback));
}

void ComputationManager::SetOnWeightReadyCallBack(std::function<void(float)> callback)
{
    m_impl->SetOnWeightReadyCallBack(std::move(callback));
}

void ComputationManager::SetOnAirMouseButtonChangedCallback(std::function<void(unsigned char)> callback)
{
    m_impl->SetOnAirMouseButtonChangedCallback(std::move(callback));
}

void ComputationManager::SetOnTensorFlowDataReadyCallBack(
    std::function<void(const std::vector<std::vector<float>>&)> callback)
{
    m_impl->SetOnTensorFlowDataReadyCallBack(std::move(callback));
}

void ComputationManager::SetNavigationCallbackEnabled(bool enabled) { m_impl->SetNavigationCallbackEnabled(enabled); }

void ComputationManager::SetEmbeddedLevitapCallbackEnabled(bool enabled)
{
    m_impl->SetEmbeddedLevitapCallbackEnabled(enabled);
}

void ComputationManager::EnableRecording()
{
    m_impl->WithRecorder("EnableRecording", 0, [](DataRecorder& recorder) { recorder.Enable(); return 0; });
}

void ComputationManager::DisableRecording()
{
    m_impl->WithRecorder("DisableRecording", 0, [](DataRecorder& recorder) { recorder.Disable(); return 0; });
}

bool ComputationManager::IsRecordingEnabled()
{
    return m_impl->WithRecorder("IsRecordingEnabled", false, [](DataRecorder& recorder) { return recorder.m_enabled; });
}

bool ComputationManager::StartRecording(const std::string& metadataJson, const std::vector<RecordingDataType>& types,
                                        int maxSeconds)
{
    return m_impl->WithRecorder("StartRecording", false, [&](DataRecorder& recorder) {
        return recorder.StartRecording(metadataJson, types, maxSeconds);
    });
}

bool ComputationManager::StopRecording()
{
    return m_impl->WithRecorder("StopRecording", false, [](DataRecorder& recorder) { return recorder.StopRecording(); });
}

std::string ComputationManager::GetJsonRecording()
{
    return m_impl->WithRecorder("GetJsonRecording", std::string(),
                                [](DataRecorder& recorder) { return recorder.GetJsonRecording(); });
}

long ComputationManager::GetRecordingSize() const
{
    return m_impl->WithRecorder("GetRecordingSize", 0L, [](DataRecorder& recorder) {
        return static_cast<long>(recorder.GetJsonRecording().size()) + 1;
    });
}

void ComputationManager::RecordEvent(EventType type, const std::string& name)
{
    m_impl->WithRecorder("RecordEvent", 0, [&](DataRecorder& recorder) { recorder.RecordEvent(type, name); return 0; });
}

void ComputationManager::RecordPressure(float value)
{
    m_impl->WithRecorder("RecordPressure", 0, [&](DataRecorder& recorder) { recorder.RecordPressure(value); return 0; });
}

void ComputationManager::RecordFSR(int value)
{
    m_impl->WithRecorder("RecordFSR", 0, [&](DataRecorder& recorder) { recorder.RecordFSR(value); return 0; });
}

void ComputationManager::RecordSnc(SncPackageData& record)
{
    m_impl->WithRecorder("RecordSnc", 0, [&](DataRecorder& recorder) { recorder.RecordSnc(record); return 0; });
}

HandInterfaceRecognition* ComputationManager::GetHandInterfaceRecognition()
{
    return m_impl->m_handInterfaceRecognition.get();
}

void ComputationManager::CalibrateGesture(GestureType gesture)
{
    m_impl->WithCalibration("CalibrateGesture", 0, [&](Calibration& calibration) {
        calibration.CalibrateGesture(gesture);
        return 0;
    });
}

void ComputationManager::ClearGestureCalibration()
{
    m_impl->WithCalibration("ClearGestureCalibration", 0, [](Calibration& calibration) {
        calibration.GetCurrentGestureCalibration().Clear();
        return 0;
    });
}

void ComputationManager::ClearGestureCalibration(GestureType gesture)
{
    m_impl->WithCalibration("ClearGestureCalibration", 0, [&](Calibration& calibration) {
        calibration.ClearGestureCalibration(gesture);
        return 0;
    });
}

void ComputationManager::RefineGestureCalibration()
{
    m_impl->WithCalibration("RefineGestureCalibration", 0, [](Calibration& calibration) {
        calibration.RefineGestureCalibration();
        return 0;
    });
}

void ComputationManager::DeleteLastGestureEmbedding()
{
    m_impl->WithCalibration("DeleteLastGestureEmbedding", 0, [](Calibration& calibration) {
        calibration.DeleteLastGestureEmbedding();
        return 0;
    });
}

void ComputationManager::SetCalibration(const std::string& json)
{
    m_impl->WithCalibration("SetCalibration", 0, [&](Calibration& calibration) {
        calibration.Parse(json);
        return 0;
    });
}

void ComputationManager::SetOnCalibrationChangedCallback(
    std::function<void(GestureType, const CalibrationWindowParameters&)> callback)
{
    m_impl->WithCalibration("SetOnCalibrationChangedCallback", 0, [&](Calibration& calibration) {
        calibration.m_onCalibrationChangedCallBack = std::move(callback);
        return 0;
    });
}

void ComputationManager::SetOnCalibrationFinishedCallback(std::function<void(const std::string&)> callback)
{
    m_impl->WithCalibration("SetOnCalibrationFinishedCallback", 0, [&](Calibration& calibration) {
        calibration.m_onCalibrationFinishedCallBack = std::move(callback);
        return 0;
    });
}

float ComputationManager::GetCalibrationProgress() const
{
    return m_impl->m_calibration ? m_impl->m_calibration->GetProgress() : 0.0f;
}

bool ComputationManager::IsGestureCalibrationReady() const
{
    return m_impl->m_calibration && m_impl->m_calibration->GetCurrentGestureCalibration().m_isReady;
}

bool ComputationManager::IsGestureCalibrationEnabled() const
{
    return m_impl->m_calibration && m_impl->m_calibration->GetCurrentGestureCalibration().m_isEnabled;
}

void ComputationManager::SetIsGestureCalibrationEnabled(bool enabled)
{
    if (m_impl->m_calibration) {
        m_impl->m_calibration->GetCurrentGestureCalibration().m_isEnabled = enabled;
    }
}

bool ComputationManager::IsPressureCalibrationEnabled() const
{
    return m_impl->m_calibration && m_impl->m_calibration->m_isPressureCalibrationEnabled;
}

void ComputationManager::SetIsPressureCalibrationEnabled(bool enabled)
{
    if (m_impl->m_calibration) {
        m_impl->m_calibration->m_isPressureCalibrationEnabled = enabled;
    }
}

void ComputationManager::SetProportionalCalibrationMode(int mode)
{
    m_impl->WithPipeline("SetProportionalCalibrationMode", 0, [&](HandInterfaceRecognition& pipeline) {
        pipeline.m_proportionalControl->SetCalibrationMode(static_cast<ProportionalControl::CalibrationMode>(mode));
        return 0;
    });
}

bool ComputationManager::StartWeightEstimationRecording(int weight)
{
    return m_impl->WithPipeline("StartWeightEstimationRecording", false, [&](HandInterfaceRecognition& pipeline) {
        return pipeline.m_weightEstimation->StartWeightEstimationRecording(weight);
    });
}

void ComputationManager::StopWeightEstimationRecording()
{
    m_impl->WithPipeline("StopWeightEstimationRecording", 0, [](HandInterfaceRecognition& pipeline) {
        pipeline.m_weightEstimation->StopWeightEstimationRecording();
        return 0;
    });
}

float ComputationManager::TrainWeightEstimation()
{
    return m_impl->WithPipeline("TrainWeightEstimation", 0.0f,
                                [](HandInterfaceRecognition& pipeline) { return pipeline.TrainWeightEstimation(); });
}

int ComputationManager::GetWeightEstimationNumOfWeights()
{
    return m_impl->WithPipeline("GetWeightEstimationNumOfWeights", 0, [](HandInterfaceRecognition& pipeline) {
        return pipeline.m_weightEstimation->GetNumOfWeights();
    });
}

bool ComputationManager::ParseQuaternion(const std::vector<uint8_t>& bytes, ImuQuaternionPackageData& record)
{
    impl::Lock lock(*m_impl, "ParseQuaternion");
    if (!lock || !m_impl->m_parser) {
        return false;
    }
    return m_impl->m_parser->ParseImuQuaternionPackage(bytes, record);
}

void ComputationManager::PrintSncTimer()
{
    impl::Lock lock(*m_impl, "PrintSncTimer");
    if (lock) {
        m_impl->m_dataTimer.Print();
    }
}

std::string ComputationManager::GetModelVersion()
{
    const HandInterfaceRecognition* pipeline = m_impl->m_handInterfaceRecognition.get();
    return pipeline && pipeline->m_algorithm ? pipeline->m_algorithm->GetModelVersion() : std::string();
}

void ComputationManager::SetToCoolDown()
{
    const HandInterfaceRecognition* pipeline = m_impl->m_handInterfaceRecognition.get();
    if (pipeline && pipeline->m_gesturesRecognition) {
        pipeline->m_gesturesRecognition->SetToCoolDown();
    }
}

std::string ComputationManager::GetFileData(const std::string& path)
{
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return std::string();
        }
        std::ostringstream content;
        content << file.rdbuf();
        return file.bad() ? std::string() : content.str();
    } catch (...) {
        return std::string();
    }
}

std::string ComputationManager::ToString(ModelType model)
{
    switch (model) {
    case ModelType::AirMouse: return "AirMouse";
    case ModelType::BasicWithoutQuaternion: return "BasicWithoutQuaternion";
    case ModelType::PressureEvaluation: return "PressureEvaluation";
    default: return "None";
    }
}

std::string ComputationManager::ToString(GestureType gesture)
{
    static const char* const names[] = {"None",          "MiddleTap",      "IndexTap",        "Thumb",
                                        "Snap",          "Bloom",          "PinkyTap",        "Twist",
                                        "DoubleIndexTap", "DoubleMiddleTap", "SwipeLeft",      "SwipeRight",
                                        "LongPress",     "Fitting",        "Pinching"};
    const int code = static_cast<int>(gesture);
    return code >= 0 && code < static_cast<int>(std::size(names)) ? names[code] : "None";
}

std::string ComputationManager::ToString(HandType hand)
{
    switch (hand) {
    case HandType::Left: return "left";
    case HandType::Right: return "right";
    default: return "None";
    }
}

std::string ComputationManager::ToString(RecordingDataType type)
{
    static const char* const names[] = {
        "timeStamp",   "snc_app_ts",  "button",      "1",           "2",
        "3",           "1_no_factor", "2_no_factor", "3_no_factor", "timeStamp",
        "acc_app_ts",  "button",      "1",           "2",           "3",
        "1_no_factor", "2_no_factor", "3_no_factor", "timeStamp",   "gyro_app_ts",
        "button",      "1",           "2",           "3",           "1_no_factor",
        "2_no_factor", "3_no_factor", "button",      "fsr",         "neural_output_snc_a",
        "neural_output_snc_b", "pressure"};
    const int code = static_cast<int>(type);
    return code >= 0 && code < static_cast<int>(std::size(names)) ? names[code] : "none";
}

std::string ComputationManager::ToString(WindowQualityType quality)
{
    switch (quality) {
    case WindowQualityType::Good: return "Good";
    case WindowQualityType::TooLong: return "Too long";
    case WindowQualityType::TooWeak: return "Too weak";
    case WindowQualityType::TooStrong: return "Too strong";
    case WindowQualityType::Bad: return "Bad";
    default: return "None";
    }
}

GestureType ComputationManager::FromString(const std::string& text)
{
    if (text == "MiddleTap") return GestureType::MiddleTap;
    if (text == "IndexTap") return GestureType::IndexTap;
    if (text == "Thumb") return GestureType::Thumb;
    if (text == "Twist") return GestureType::Twist;
    if (text == "DoubleMiddleTap") return GestureType::DoubleMiddleTap;
    return GestureType::None;
}

bool ComputationManager::IsBasicGesture(GestureType gesture)
{
    const int code = static_cast<int>(gesture);
    return code >= 1 && code <= 3;
}

bool ComputationManager::IsGesture(GestureType gesture)
{
    // 16, not 14: the two codes above the last named gesture count as gestures too.
    const int code = static_cast<int>(gesture);
    return code >= 1 && code <= 16;
}

} // namespace Tolva::Computation
