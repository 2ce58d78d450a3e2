/*
 * Serves one device handle: it owns the parser, the calibration store, the data recorder and the
 * hand-interface pipeline, and puts each public call behind one mutex. HandleData has the parser
 * cut a byte payload into packages. Each package then runs through its row (listener callback,
 * recorder or pipeline feed, window trim), after which the current model's windows are read and
 * the pipeline runs once for the payload. Callbacks fire while the mutex is held, so a listener
 * may read through the manager, but any changing call it makes is logged and ignored. Setting the
 * model or the hand, or the gesture, proportional or weight callback, first clears the parser, the
 * pipeline and the frame count.
 */
#include "ComputationManager.h"

#include <atomic>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>
#include <type_traits>

#include "Calibration.h"
#include "DataRecorder.h"
#include "HandInterfaceRecognition.h"
#include "Parser.h"

namespace Tolva::Computation {

// All state lives here. The public class forwards through the Guarded helpers, except
// IsInsideCallback, GetHandInterfaceRecognition and the static helpers, which take no lock.
class ComputationManager::impl {
public:
    // What an operation does to the manager, which decides whether a call from
    // inside one of its own callbacks may run.
    enum class Access { Read, Change };

    // Holds the manager's mutex for one operation. When the calling thread holds
    // it already, the call comes from inside a callback of this manager: locking
    // again would deadlock, so a reading operation runs under the hold it is
    // nested in, and a changing one is refused, since it would pull state from
    // under the operation that is running the callback.
    class Lock {
    public:
        Lock(const impl& owner, const char* operation, Access access) : m_owner(owner)
        {
            // A refused nested call leaves both flags false, so the caller sees false and the
            // destructor releases nothing. An allowed nested read leaves m_locked false, so it
            // never releases the hold of the operation around it.
            if (m_owner.IsHeldByThisThread()) {
                if (access == Access::Read) {
                    m_allowed = true;
                } else {
                    ErrorMessage(m_owner.m_logger) << "ComputationManager::" << operation
                                                   << " called from inside a callback of the same handle; ignored";
                }
                return;
            }
            m_owner.m_mutex.lock();
            // Stored only once lock() has returned, so it always names the owning thread. Relaxed
            // ordering suffices because a thread only compares the id against its own, and it
            // always sees its own store.
            m_owner.m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
            m_locked = true;
            m_allowed = true;
        }
        ~Lock()
        {
            if (m_locked) {
                // Cleared before the unlock: clearing afterwards could wipe the id of a thread
                // that has just taken the mutex.
                m_owner.m_holder.store(std::thread::id(), std::memory_order_relaxed);
                m_owner.m_mutex.unlock();
            }
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        explicit operator bool() const { return m_allowed; }

    private:
        const impl& m_owner;
        bool m_locked = false;
        bool m_allowed = false;
    };

    // Any throw while the parts are built is logged and swallowed. Parts made before it stay, the
    // rest stay null, and the null checks in Guarded, HandleData and the internal helpers turn
    // calls that need a missing part into no-ops.
    impl(int index, const std::string& modelPath, const std::string& writablePath, std::shared_ptr<Logger> logger,
         std::shared_ptr<Configuration> configuration, Timer::MonotonicClock statisticsClock)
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
            m_parser = std::make_unique<Parser>(m_logger, m_configuration, std::move(statisticsClock));
            {
                // Given its own scoped hold that ends before SetModel, which takes a Change hold
                // itself; nested, that hold would be refused as a call from inside a callback.
                Lock lock(*this, "SetHand", Access::Change);
                SetHandInternal(HandType::Left);
            }
            SetModel(ModelType::AirMouse);
        } catch (const std::exception& e) {
            ErrorMessage(m_logger) << "Initialization Tolva error " << e.what();
        } catch (...) {
            ErrorMessage(m_logger) << "Initialization Tolva error ";
        }
    }

    // Only the holding thread can find its own id here: another thread reads
    // either an empty id or the holder's, never its own.
    bool IsHeldByThisThread() const
    {
        return m_holder.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Runs `action` on `part` under the mutex. A refused call, or a part that a
    // failed construction left out, gives the result type's neutral value
    // (false, 0, empty text).
    template <typename Part, typename Action>
    auto Guarded(const char* operation, Access access, Part* part, Action&& action)
        -> std::invoke_result_t<Action, Part&>
    {
        using Result = std::invoke_result_t<Action, Part&>;
        // The lock comes before the null test, so a refusal and a missing part give the same
        // neutral result: false from IsRecordingEnabled, 0 from GetCalibrationProgress and
        // GetRecordingSize, empty text from GetJsonRecording.
        Lock lock(*this, operation, access);
        if (!lock || part == nullptr) {
            if constexpr (std::is_void_v<Result>) {
                return;
            } else {
                return Result();
            }
        }
        return action(*part);
    }

    template <typename Action>
    auto WithManager(const char* operation, Access access, Action&& action)
    {
        // The manager itself is the part, so the null test never fires and the action must check
        // each part it touches.
        return Guarded(operation, access, this, std::forward<Action>(action));
    }

    template <typename Action>
    auto WithPipeline(const char* operation, Access access, Action&& action)
    {
        return Guarded(operation, access, m_handInterfaceRecognition.get(), std::forward<Action>(action));
    }

    template <typename Action>
    auto WithRecorder(const char* operation, Access access, Action&& action)
    {
        return Guarded(operation, access, m_dataRecorder.get(), std::forward<Action>(action));
    }

    template <typename Action>
    auto WithCalibration(const char* operation, Access access, Action&& action)
    {
        return Guarded(operation, access, m_calibration.get(), std::forward<Action>(action));
    }

    template <typename Callback>
    void SetCallback(const char* operation, Callback& target, Callback callback)
    {
        // The new callback is moved in only when the hold is allowed; when refused, it is dropped
        // and the old one stays.
        WithManager(operation, Access::Change, [&](impl&) { target = std::move(callback); });
    }

    void HandleData(const std::uint8_t* data, std::size_t length)
    {
        // Changing, so a payload handed in from inside a callback is refused rather than
        // dispatched inside the dispatch that is already running.
        Lock lock(*this, "HandleData", Access::Change);
        // The parser is built last: with it the whole chain is there.
        if (!lock || !m_parser) {
            return;
        }
        try {
            // Each package runs through its row as soon as it is cut, which trims
            // its window, so a long payload never holds more records than the
            // windows do. A callback that throws ends the dispatch: the rest of the
            // payload is still cut (and its windows trimmed) but reaches nobody.
            std::exception_ptr failure;
            // The record is shared; after the row returns, only the parser's window holds it.
            m_parser->HandleData(data, length, [this, &failure](PackageDataPtr record) {
                if (!failure) {
                    try {
                        HandlePackage(*record);
                        return;
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                TrimWindow(record->packageType);
            });
            if (failure) {
                // Rethrown only after the parser has cut the whole payload, so it lands in the
                // handlers below and the pipeline update for this payload is skipped.
                std::rethrow_exception(failure);
            }
            // Runs once per payload, after all its packages are in, not once per package.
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
        // Checked before any lock, so a bad code is logged even from inside a callback; codes from
        // AirMouse to WeightEvaluation, inclusive, pass.
        if (code < static_cast<int>(ModelType::AirMouse) || code > static_cast<int>(ModelType::WeightEvaluation)) {
            ErrorMessage(m_logger) << "SetAlgorithemMode wrong model type " << code;
            return;
        }
        // The pipeline switches first, then the stored hand is reapplied, which clears, and the
        // calibration store moves to the new model under the same hand, so its current calibration
        // becomes that model-and-hand pair.
        WithManager("SetModel", Access::Change, [model](impl& self) {
            DebugMessage(self.m_logger) << "SetAlgorithemMode " << ComputationManager::ToString(model);
            if (self.m_handInterfaceRecognition) {
                self.m_handInterfaceRecognition->SetModel(model);
            }
            self.SetHandInternal(self.m_hand);
            if (self.m_calibration) {
                self.m_calibration->SetModel(model);
            }
            self.Clear();
        });
    }

    // Takes no lock: the callers hold it.
    void Clear()
    {
        DebugMessage(m_logger) << "Clear ComputationManager";
        // 0 is the value UpdateFrameNum never produces, so the next payload starts numbering at 1.
        m_frameNum = 0;
        if (m_parser) {
            m_parser->Clear();
        }
        if (m_handInterfaceRecognition) {
            m_handInterfaceRecognition->Clear();
        }
    }

    // True when any consumer takes that stream, and the checks run in this order. First
    // navigation, while its callback is enabled. Then, while the pipeline is enabled, the current
    // algorithm for non-embedded models, or for the embedded model only the gesture,
    // embedded-levitap and pressure flags. Then the recorder, and last the raw package listeners.
    // For example, with the embedded model, no recorder need and only an SNC listener, Snc gives
    // true and ImuGyro false.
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

    // The gesture, proportional and weight callbacks start from a cleared pipeline.
    template <typename Action>
    void ClearThenSet(const char* operation, Action&& action)
    {
        WithPipeline(operation, Access::Change, [&](HandInterfaceRecognition& pipeline) {
            // Clear runs under the same hold as the setter, so no payload can land between the
            // reset and the new callback.
            Clear();
            action(pipeline);
        });
    }

    // Takes no lock. The hand is stored first so that SetModel can reapply it, then the manager is
    // cleared and the hand is passed on to each part that exists.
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

    // One package's row: its callback, what else it feeds, and the trim of its window.
    void HandlePackage(PackageData& record)
    {
        // The static casts rely on packageType matching the record's real type. In each row the
        // listener runs before the recorder or the pipeline sees the package.
        switch (record.packageType) {
        case PackageType::ImuAccNorm: {
            auto& norm = static_cast<ImuNormPackageData&>(record);
            if (m_onImuAccNormPackageReadyCallBack) {
                m_onImuAccNormPackageReadyCallBack(norm);
            }
            // Each norm package also goes to the pipeline on its own, apart from its place in the
            // norm window that is read after the payload.
            m_handInterfaceRecognition->UpdateNorm(norm);
            TrimWindow(PackageType::ImuAccNorm);
            break;
        }
        case PackageType::Snc: {
            auto& snc = static_cast<SncPackageData&>(record);
            if (m_onSncPackageReadyCallBack) {
                m_onSncPackageReadyCallBack(snc);
            }
            // SNC packages reach the pipeline only through the window read in
            // UpdateHandInterfaceAlgorithm.
            m_dataRecorder->RecordSnc(snc);
            TrimWindow(PackageType::Snc);
            break;
        }
        case PackageType::ImuGyro: {
            auto& gyro = static_cast<ImuRawPackageData&>(record);
            if (m_onImuGyroPackageReadyCallBack) {
                m_onImuGyroPackageReadyCallBack(gyro);
            }
            TrimWindow(PackageType::ImuGyro);
            m_dataRecorder->RecordGyro(gyro);
            break;
        }
        case PackageType::ImuAccRaw: {
            auto& accRaw = static_cast<ImuRawPackageData&>(record);
            if (m_onImuAccRawPackageReadyCallBack) {
                m_onImuAccRawPackageReadyCallBack(accRaw);
            }
            TrimWindow(PackageType::ImuAccRaw);
            m_dataRecorder->RecordImuAccRaw(accRaw);
            break;
        }
        case PackageType::ImuQuaternion: {
            auto& quaternion = static_cast<ImuQuaternionPackageData&>(record);
            if (m_onImuQuaternionPackageReadyCallBack) {
                m_onImuQuaternionPackageReadyCallBack(quaternion);
            }
            // Quaternions are neither recorded nor fed to the pipeline here; only the listener and
            // the window see them.
            TrimWindow(PackageType::ImuQuaternion);
            break;
        }
        default:
            break;
        }
    }

    // Drops the oldest records of that stream's window beyond the current
    // algorithm's window length.
    void TrimWindow(PackageType type)
    {
        // Window lengths are read anew on each call, so after a model change the windows follow
        // the new algorithm.
        const Algorithm& algorithm = *m_handInterfaceRecognition->m_algorithm;
        switch (type) {
        case PackageType::ImuAccNorm:
            m_parser->PopLastImuAccNormValue(algorithm.GetNumOfImuAccNormPackagesInWindow());
            break;
        case PackageType::Snc:
            m_parser->PopLastSncValue(algorithm.GetNumOfSncPackagesInWindow());
            break;
        case PackageType::ImuGyro:
            m_parser->PopLastImuGyroValue(algorithm.GetNumOfImuGyroPackagesInWindow());
            break;
        case PackageType::ImuAccRaw:
            m_parser->PopLastImuAccRawValue(algorithm.GetNumOfImuAccRawPackagesInWindow());
            break;
        case PackageType::ImuQuaternion:
            m_parser->PopLastImuQuaternionValue(algorithm.GetNumOfImuQuaternionPackagesInWindow());
            break;
        default:
            break;
        }
    }

    void UpdateHandInterfaceAlgorithm()
    {
        // Advances on each payload, even when the pipeline is disabled or a window is short, so
        // gaps in the numbers passed to Update mark payloads that ran nothing.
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
            // A short SNC window ends the update before the norm window is even read.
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
        // Any other model, the embedded one included, runs nothing from the payload windows.
        default:
            break;
        }
    }

    static void UpdateFrameNum(unsigned long& frameNum)
    {
        ++frameNum;
        // Skips 0 on wrap: from the largest unsigned long, ++ gives 0, which becomes 1, so 0 only
        // ever marks a cleared manager.
        if (frameNum == 0) {
            frameNum = 1;
        }
    }

    std::unique_ptr<Parser> m_parser;
    // The pipeline gets this same store and recorder at construction, so changes made through the
    // manager reach it.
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
    // Mutable so that const queries such as IsDataNeeded can take the hold.
    mutable std::mutex m_mutex;
    std::shared_ptr<Configuration> m_configuration;
    // Kept so that SetModel can reapply the current hand after switching.
    HandType m_hand = HandType::Left;
    // The thread holding m_mutex, so a call from inside a callback is recognised.
    mutable std::atomic<std::thread::id> m_holder{std::thread::id()};
};


ComputationManager::ComputationManager(int index, const std::string& modelPath, const std::string& writablePath,
                                       std::shared_ptr<Logger> logger, std::shared_ptr<Configuration> configuration,
                                       Timer::MonotonicClock statisticsClock)
    : m_impl(std::make_unique<impl>(index, modelPath, writablePath, std::move(logger), std::move(configuration),
                                    std::move(statisticsClock)))
{
}

ComputationManager::~ComputationManager() = default;

using Access = ComputationManager::impl::Access;

// True only on the thread holding the mutex, which during a dispatch means inside one of this
// handle's callbacks; it takes no lock.
bool ComputationManager::IsInsideCallback() const { return m_impl->IsHeldByThisThread(); }

void ComputationManager::HandleData(const std::vector<uint8_t>& bytes) { m_impl->HandleData(bytes.data(), bytes.size()); }
void ComputationManager::HandleData(const uint8_t* data, size_t length) { m_impl->HandleData(data, length); }
void ComputationManager::SetModel(ModelType model) { m_impl->SetModel(model); }

int ComputationManager::GetModel()
{
    // Read access works from inside a callback; a missing pipeline gives 0.
    return m_impl->WithPipeline("GetModel", Access::Read,
                                [](HandInterfaceRecognition& pipeline) { return static_cast<int>(pipeline.m_modelType); });
}

void ComputationManager::SetHand(HandType hand)
{
    m_impl->WithManager("SetHand", Access::Change, [hand](impl& self) { self.SetHandInternal(hand); });
}

HandType ComputationManager::GetHand()
{
    return m_impl->WithManager("GetHand", Access::Read, [](impl& self) { return self.m_hand; });
}

void ComputationManager::Clear()
{
    m_impl->WithManager("Clear", Access::Change, [](impl& self) { self.Clear(); });
}

bool ComputationManager::IsDataNeeded(DataType type) const
{
    return m_impl->WithManager("IsDataNeeded", Access::Read, [type](impl& self) { return self.IsDataNeeded(type); });
}

// The package listeners run inside HandleData under the hold, so from there they may only read
// through the manager.
void ComputationManager::SetOnSncPackageReadyCallBack(std::function<void(SncPackageData&)> callback)
{
    m_impl->SetCallback("SetOnSncPackageReadyCallBack", m_impl->m_onSncPackageReadyCallBack, std::move(callback));
}

void ComputationManager::SetImuAccNormPackageReadyCallBack(std::function<void(ImuNormPackageData&)> callback)
{
    m_impl->SetCallback("SetImuAccNormPackageReadyCallBack", m_impl->m_onImuAccNormPackageReadyCallBack,
                        std::move(callback));
}

void ComputationManager::SetImuQuaternionPackageReadyCallBack(
    std::function<void(ImuQuaternionPackageData&)> callback)
{
    m_impl->SetCallback("SetImuQuaternionPackageReadyCallBack", m_impl->m_onImuQuaternionPackageReadyCallBack,
                        std::move(callback));
}

void ComputationManager::SetImuGyroPackageReadyCallBack(std::function<void(ImuRawPackageData&)> callback)
{
    m_impl->SetCallback("SetImuGyroPackageReadyCallBack", m_impl->m_onImuGyroPackageReadyCallBack,
                        std::move(callback));
}

void ComputationManager::SetImuAccRawPackageReadyCallBack(std::function<void(ImuRawPackageData&)> callback)
{
    m_impl->SetCallback("SetImuAccRawPackageReadyCallBack", m_impl->m_onImuAccRawPackageReadyCallBack,
                        std::move(callback));
}

void ComputationManager::SetOnGestureReadyCallBack(std::function<void(GestureType)> callback)
{
    m_impl->ClearThenSet("SetOnGestureReadyCallBack", [&](HandInterfaceRecognition& pipeline) {
        // Dereferenced without a check: the pipeline is assumed to hold a gesture recogniser.
        pipeline.m_gesturesRecognition->SetOnGestureReadyCallBack(std::move(callback));
    });
}

void ComputationManager::SetOnProportionalReadyCallBack(std::function<void(float)> callback)
{
    m_impl->ClearThenSet("SetOnProportionalReadyCallBack", [&](HandInterfaceRecognition& pipeline) {
        pipeline.SetOnProportionalReadyCallBack(std::move(callback));
    });
}

void ComputationManager::SetOnWeightReadyCallBack(std::function<void(float)> callback)
{
    m_impl->ClearThenSet("SetOnWeightReadyCallBack", [&](HandInterfaceRecognition& pipeline) {
        pipeline.SetOnWeightReadyCallBack(std::move(callback));
    });
}

void ComputationManager::SetOnAirMouseButtonChangedCallback(std::function<void(unsigned char)> callback)
{
    // Unlike the gesture, proportional and weight callbacks, this one replaces the callback
    // without clearing the pipeline.
    m_impl->WithPipeline("SetOnAirMouseButtonChangedCallback", Access::Change, [&](HandInterfaceRecognition& pipeline) {
        pipeline.SetOnAirMouseButtonChangedCallback(std::move(callback));
    });
}

void ComputationManager::SetOnTensorFlowDataReadyCallBack(
    std::function<void(const std::vector<std::vector<float>>&)> callback)
{
    m_impl->WithPipeline("SetOnTensorFlowDataReadyCallBack", Access::Change, [&](HandInterfaceRecognition& pipeline) {
        pipeline.m_onTensorFlowDataReadyCallBack = std::move(callback);
    });
}

void ComputationManager::SetNavigationCallbackEnabled(bool enabled)
{
    // Read by IsDataNeeded, which then asks for navigation data whatever the model.
    m_impl->WithPipeline("SetNavigationCallbackEnabled", Access::Change,
                         [enabled](HandInterfaceRecognition& pipeline) { pipeline.m_navigationCallbackEnabled = enabled; });
}

void ComputationManager::SetEmbeddedLevitapCallbackEnabled(bool enabled)
{
    m_impl->WithPipeline("SetEmbeddedLevitapCallbackEnabled", Access::Change, [enabled](HandInterfaceRecognition& pipeline) {
        pipeline.m_embeddedLevitapCallbackEnabled = enabled;
    });
}

void ComputationManager::EnableRecording()
{
    m_impl->WithRecorder("EnableRecording", Access::Change, [](DataRecorder& recorder) { recorder.Enable(); });
}

void ComputationManager::DisableRecording()
{
    m_impl->WithRecorder("DisableRecording", Access::Change, [](DataRecorder& recorder) { recorder.Disable(); });
}

bool ComputationManager::IsRecordingEnabled()
{
    return m_impl->WithRecorder("IsRecordingEnabled", Access::Read,
                                [](DataRecorder& recorder) { return recorder.m_enabled; });
}

bool ComputationManager::StartRecording(const std::string& metadataJson, const std::vector<RecordingDataType>& types,
                                        int maxSeconds)
{
    return m_impl->WithRecorder("StartRecording", Access::Change, [&](DataRecorder& recorder) {
        return recorder.StartRecording(metadataJson, types, maxSeconds);
    });
}

bool ComputationManager::StopRecording()
{
    return m_impl->WithRecorder("StopRecording", Access::Change,
                                [](DataRecorder& recorder) { return recorder.StopRecording(); });
}

std::string ComputationManager::GetJsonRecording()
{
    return m_impl->WithRecorder("GetJsonRecording", Access::Read,
                                [](DataRecorder& recorder) { return recorder.GetJsonRecording(); });
}

std::int64_t ComputationManager::GetRecordingSize() const
{
    return m_impl->WithRecorder("GetRecordingSize", Access::Read, [](DataRecorder& recorder) {
        // Builds the whole JSON text just to measure it, so it costs as much as GetJsonRecording;
        // the size is one more than the text's length, and a refused call gives 0.
        return static_cast<std::int64_t>(recorder.GetJsonRecording().size()) + 1;
    });
}

void ComputationManager::RecordEvent(EventType type, const std::string& name)
{
    m_impl->WithRecorder("RecordEvent", Access::Change,
                         [&](DataRecorder& recorder) { recorder.RecordEvent(type, name); });
}

void ComputationManager::RecordPressure(float value)
{
    m_impl->WithRecorder("RecordPressure", Access::Change,
                         [value](DataRecorder& recorder) { recorder.RecordPressure(value); });
}

void ComputationManager::RecordFSR(int value)
{
    m_impl->WithRecorder("RecordFSR", Access::Change, [value](DataRecorder& recorder) { recorder.RecordFSR(value); });
}

void ComputationManager::RecordSnc(SncPackageData& record)
{
    // For records that come from outside a payload; SNC packages cut by HandleData are recorded in
    // their row.
    m_impl->WithRecorder("RecordSnc", Access::Change, [&](DataRecorder& recorder) { recorder.RecordSnc(record); });
}

HandInterfaceRecognition* ComputationManager::GetHandInterfaceRecognition()
{
    // Takes no lock and may be null after a failed construction; the caller uses the pipeline
    // outside the manager's mutex.
    return m_impl->m_handInterfaceRecognition.get();
}

void ComputationManager::CalibrateGesture(GestureType gesture)
{
    m_impl->WithCalibration("CalibrateGesture", Access::Change,
                            [gesture](Calibration& calibration) { calibration.CalibrateGesture(gesture); });
}

void ComputationManager::ClearGestureCalibration()
{
    // Resets the current model-and-hand calibration as a whole: embeddings, grade, ready flag and
    // required count. No callback fires.
    m_impl->WithCalibration("ClearGestureCalibration", Access::Change,
                            [](Calibration& calibration) { calibration.GetCurrentGestureCalibration().Clear(); });
}

void ComputationManager::ClearGestureCalibration(GestureType gesture)
{
    m_impl->WithCalibration("ClearGestureCalibration", Access::Change,
                            [gesture](Calibration& calibration) { calibration.ClearGestureCalibration(gesture); });
}

void ComputationManager::RefineGestureCalibration()
{
    m_impl->WithCalibration("RefineGestureCalibration", Access::Change,
                            [](Calibration& calibration) { calibration.RefineGestureCalibration(); });
}

void ComputationManager::DeleteLastGestureEmbedding()
{
    m_impl->WithCalibration("DeleteLastGestureEmbedding", Access::Change,
                            [](Calibration& calibration) { calibration.DeleteLastGestureEmbedding(); });
}

void ComputationManager::SetCalibration(const std::string& json)
{
    // Parse replaces every model's calibration and the pressure values, and fires no callback.
    m_impl->WithCalibration("SetCalibration", Access::Change, [&](Calibration& calibration) { calibration.Parse(json); });
}

void ComputationManager::SetOnCalibrationChangedCallback(
    std::function<void(GestureType, const CalibrationWindowParameters&)> callback)
{
    m_impl->WithCalibration("SetOnCalibrationChangedCallback", Access::Change, [&](Calibration& calibration) {
        calibration.m_onCalibrationChangedCallBack = std::move(callback);
    });
}

void ComputationManager::SetOnCalibrationFinishedCallback(std::function<void(const std::string&)> callback)
{
    m_impl->WithCalibration("SetOnCalibrationFinishedCallback", Access::Change, [&](Calibration& calibration) {
        calibration.m_onCalibrationFinishedCallBack = std::move(callback);
    });
}

float ComputationManager::GetCalibrationProgress() const
{
    return m_impl->WithCalibration("GetCalibrationProgress", Access::Read,
                                   [](Calibration& calibration) { return calibration.GetProgress(); });
}

bool ComputationManager::IsGestureCalibrationReady() const
{
    return m_impl->WithCalibration("IsGestureCalibrationReady", Access::Read, [](Calibration& calibration) {
        // Goes through the non-const lookup, which inserts a default calibration when the current
        // one is missing, even though this method is const.
        return calibration.GetCurrentGestureCalibration().m_isReady;
    });
}

bool ComputationManager::IsGestureCalibrationEnabled() const
{
    return m_impl->WithCalibration("IsGestureCalibrationEnabled", Access::Read, [](Calibration& calibration) {
        return calibration.GetCurrentGestureCalibration().m_isEnabled;
    });
}

void ComputationManager::SetIsGestureCalibrationEnabled(bool enabled)
{
    m_impl->WithCalibration("SetIsGestureCalibrationEnabled", Access::Change, [enabled](Calibration& calibration) {
        calibration.GetCurrentGestureCalibration().m_isEnabled = enabled;
    });
}

bool ComputationManager::IsPressureCalibrationEnabled() const
{
    return m_impl->WithCalibration("IsPressureCalibrationEnabled", Access::Read,
                                   [](Calibration& calibration) { return calibration.m_isPressureCalibrationEnabled; });
}

void ComputationManager::SetIsPressureCalibrationEnabled(bool enabled)
{
    m_impl->WithCalibration("SetIsPressureCalibrationEnabled", Access::Change, [enabled](Calibration& calibration) {
        calibration.m_isPressureCalibrationEnabled = enabled;
    });
}

void ComputationManager::SetProportionalCalibrationMode(int mode)
{
    m_impl->WithPipeline("SetProportionalCalibrationMode", Access::Change, [mode](HandInterfaceRecognition& pipeline) {
        pipeline.m_proportionalControl->SetCalibrationMode(static_cast<ProportionalControl::CalibrationMode>(mode));
    });
}

bool ComputationManager::StartWeightEstimationRecording(int weight)
{
    return m_impl->WithPipeline("StartWeightEstimationRecording", Access::Change,
                                [weight](HandInterfaceRecognition& pipeline) {
                                    // Dereferenced without a check: the pipeline is assumed to
                                    // hold a weight estimator; a refused call gives false.
                                    return pipeline.m_weightEstimation->StartWeightEstimationRecording(weight);
                                });
}

void ComputationManager::StopWeightEstimationRecording()
{
    m_impl->WithPipeline("StopWeightEstimationRecording", Access::Change, [](HandInterfaceRecognition& pipeline) {
        pipeline.m_weightEstimation->StopWeightEstimationRecording();
    });
}

float ComputationManager::TrainWeightEstimation()
{
    return m_impl->WithPipeline("TrainWeightEstimation", Access::Change,
                                [](HandInterfaceRecognition& pipeline) { return pipeline.TrainWeightEstimation(); });
}

int ComputationManager::GetWeightEstimationNumOfWeights()
{
    return m_impl->WithPipeline("GetWeightEstimationNumOfWeights", Access::Read, [](HandInterfaceRecognition& pipeline) {
        return pipeline.m_weightEstimation->GetNumOfWeights();
    });
}

bool ComputationManager::ParseQuaternion(const std::vector<uint8_t>& bytes, ImuQuaternionPackageData& record)
{
    // Uses the parser directly under Read access, so a listener may call it from inside a
    // callback.
    return m_impl->Guarded("ParseQuaternion", Access::Read, m_impl->m_parser.get(),
                           [&](Parser& parser) { return parser.ParseImuQuaternionPackage(bytes, record); });
}

void ComputationManager::PrintSncTimer()
{
    m_impl->WithManager("PrintSncTimer", Access::Read, [](impl& self) { self.m_dataTimer.Print(); });
}

std::string ComputationManager::GetModelVersion()
{
    return m_impl->WithPipeline("GetModelVersion", Access::Read, [](HandInterfaceRecognition& pipeline) {
        // Empty text when the pipeline has no algorithm.
        return pipeline.m_algorithm ? pipeline.m_algorithm->GetModelVersion() : std::string();
    });
}

void ComputationManager::SetToCoolDown()
{
    m_impl->WithPipeline("SetToCoolDown", Access::Change, [](HandInterfaceRecognition& pipeline) {
        if (pipeline.m_gesturesRecognition) {
            pipeline.m_gesturesRecognition->SetToCoolDown();
        }
    });
}

// Static and lock-free. Gives empty text for a missing file, a read error or any exception, so an
// empty file looks the same as a failure.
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
    // Models other than the three named here give "None".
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
    // Indexed by enum code, so the table order must match the codes; for example, code 2 gives
    // "IndexTap", and out-of-range codes give "None".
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
    // Column names indexed by code: the three sensor groups repeat the same names, so code 9 also
    // gives "timeStamp". Out-of-range codes give lowercase "none".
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
    // Exact, case-sensitive matches of only these five names; any other text gives None.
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
    // Codes 1 to 3, which ToString names MiddleTap, IndexTap and Thumb, the same three gestures
    // the calibration store counts.
    return code >= 1 && code <= 3;
}

bool ComputationManager::IsGesture(GestureType gesture)
{
    // 16, not 14: the two codes above the last named gesture count as gestures too.
    const int code = static_cast<int>(gesture);
    return code >= 1 && code <= 16;
}

} // namespace Tolva::Computation
