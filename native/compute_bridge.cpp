#include "compute_bridge.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Computation/ComputationManager.h"
#include "Computation/Configuration.h"
#include "Computation/FirmwareCommands.h"
#include "Computation/Logger.h"
#include "ScatteringTransform/ScatteringTransform.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace Tolva::Computation;

namespace {

// The header's codes are the values of the enumerations they name: neither can change
// alone.
template <typename Enum>
constexpr bool Is(int code, Enum value)
{
    return code == static_cast<int>(value);
}

static_assert(Is(TOLVA_DATA_SNC, DataType::Snc));
static_assert(Is(TOLVA_DATA_IMU_ACC_NORM, DataType::ImuAccNorm));
static_assert(Is(TOLVA_DATA_IMU_QUATERNION, DataType::ImuQuaternion));
static_assert(Is(TOLVA_DATA_IMU_GYRO, DataType::ImuGyro));
static_assert(Is(TOLVA_DATA_IMU_ACC_RAW, DataType::ImuAccRaw));
static_assert(Is(TOLVA_DATA_NAVIGATION, DataType::Navigation));
static_assert(Is(TOLVA_DATA_GESTURE, DataType::Gesture));
static_assert(Is(TOLVA_DATA_PRESSURE, DataType::Pressure));
static_assert(Is(TOLVA_DATA_EMBEDDED_LEVITAP, DataType::EmbeddedLevitap));
static_assert(Is(TOLVA_MODEL_AIR_MOUSE, ModelType::AirMouse));
static_assert(Is(TOLVA_MODEL_BASIC_WITHOUT_QUATERNION, ModelType::BasicWithoutQuaternion));
static_assert(Is(TOLVA_MODEL_PRESSURE_EVALUATION, ModelType::PressureEvaluation));
static_assert(Is(TOLVA_MODEL_EMBEDDED, ModelType::Embedded));
static_assert(Is(TOLVA_MODEL_WEIGHT_EVALUATION, ModelType::WeightEvaluation));
static_assert(Is(TOLVA_GESTURE_NONE, GestureType::None));
static_assert(Is(TOLVA_GESTURE_MIDDLE_TAP, GestureType::MiddleTap));
static_assert(Is(TOLVA_GESTURE_INDEX_TAP, GestureType::IndexTap));
static_assert(Is(TOLVA_GESTURE_THUMB, GestureType::Thumb));
static_assert(Is(TOLVA_GESTURE_SNAP, GestureType::Snap));
static_assert(Is(TOLVA_GESTURE_BLOOM, GestureType::Bloom));
static_assert(Is(TOLVA_GESTURE_PINKY_TAP, GestureType::PinkyTap));
static_assert(Is(TOLVA_GESTURE_TWIST, GestureType::Twist));
static_assert(Is(TOLVA_GESTURE_DOUBLE_INDEX_TAP, GestureType::DoubleIndexTap));
static_assert(Is(TOLVA_GESTURE_DOUBLE_MIDDLE_TAP, GestureType::DoubleMiddleTap));
static_assert(Is(TOLVA_GESTURE_SWIPE_LEFT, GestureType::SwipeLeft));
static_assert(Is(TOLVA_GESTURE_SWIPE_RIGHT, GestureType::SwipeRight));
static_assert(Is(TOLVA_GESTURE_LONG_PRESS, GestureType::LongPress));
static_assert(Is(TOLVA_GESTURE_FITTING, GestureType::Fitting));
static_assert(Is(TOLVA_GESTURE_PINCHING, GestureType::Pinching));
static_assert(Is(TOLVA_EVENT_GESTURE, EventType::Gesture));
static_assert(Is(TOLVA_EVENT_BUTTON, EventType::Button));
static_assert(Is(TOLVA_RECORDING_SNC_TIME_STAMP, RecordingDataType::SncTimeStamp));
static_assert(Is(TOLVA_RECORDING_SNC_APP_TIME_STAMP, RecordingDataType::SncAppTimeStamp));
static_assert(Is(TOLVA_RECORDING_SNC_BUTTON, RecordingDataType::SncButton));
static_assert(Is(TOLVA_RECORDING_SNC_1, RecordingDataType::Snc1));
static_assert(Is(TOLVA_RECORDING_SNC_2, RecordingDataType::Snc2));
static_assert(Is(TOLVA_RECORDING_SNC_3, RecordingDataType::Snc3));
static_assert(Is(TOLVA_RECORDING_SNC_1_NO_FACTOR, RecordingDataType::Snc1NoFactor));
static_assert(Is(TOLVA_RECORDING_SNC_2_NO_FACTOR, RecordingDataType::Snc2NoFactor));
static_assert(Is(TOLVA_RECORDING_SNC_3_NO_FACTOR, RecordingDataType::Snc3NoFactor));
static_assert(Is(TOLVA_RECORDING_ACC_TIME_STAMP, RecordingDataType::AccTimeStamp));
static_assert(Is(TOLVA_RECORDING_ACC_APP_TIME_STAMP, RecordingDataType::AccAppTimeStamp));
static_assert(Is(TOLVA_RECORDING_ACC_BUTTON, RecordingDataType::AccButton));
static_assert(Is(TOLVA_RECORDING_ACC_1, RecordingDataType::Acc1));
static_assert(Is(TOLVA_RECORDING_ACC_2, RecordingDataType::Acc2));
static_assert(Is(TOLVA_RECORDING_ACC_3, RecordingDataType::Acc3));
static_assert(Is(TOLVA_RECORDING_ACC_1_NO_FACTOR, RecordingDataType::Acc1NoFactor));
static_assert(Is(TOLVA_RECORDING_ACC_2_NO_FACTOR, RecordingDataType::Acc2NoFactor));
static_assert(Is(TOLVA_RECORDING_ACC_3_NO_FACTOR, RecordingDataType::Acc3NoFactor));
static_assert(Is(TOLVA_RECORDING_GYRO_TIME_STAMP, RecordingDataType::GyroTimeStamp));
static_assert(Is(TOLVA_RECORDING_GYRO_APP_TIME_STAMP, RecordingDataType::GyroAppTimeStamp));
static_assert(Is(TOLVA_RECORDING_GYRO_BUTTON, RecordingDataType::GyroButton));
static_assert(Is(TOLVA_RECORDING_GYRO_1, RecordingDataType::Gyro1));
static_assert(Is(TOLVA_RECORDING_GYRO_2, RecordingDataType::Gyro2));
static_assert(Is(TOLVA_RECORDING_GYRO_3, RecordingDataType::Gyro3));
static_assert(Is(TOLVA_RECORDING_GYRO_1_NO_FACTOR, RecordingDataType::Gyro1NoFactor));
static_assert(Is(TOLVA_RECORDING_GYRO_2_NO_FACTOR, RecordingDataType::Gyro2NoFactor));
static_assert(Is(TOLVA_RECORDING_GYRO_3_NO_FACTOR, RecordingDataType::Gyro3NoFactor));
static_assert(Is(TOLVA_RECORDING_BUTTON, RecordingDataType::Button));
static_assert(Is(TOLVA_RECORDING_FSR, RecordingDataType::Fsr));
static_assert(Is(TOLVA_RECORDING_NEURAL_OUTPUT_SNC_A, RecordingDataType::NeuralOutputSncA));
static_assert(Is(TOLVA_RECORDING_NEURAL_OUTPUT_SNC_B, RecordingDataType::NeuralOutputSncB));
static_assert(Is(TOLVA_RECORDING_PRESSURE, RecordingDataType::Pressure));
static_assert(Is(TOLVA_COMMAND_FIRST, FirmwareCommands::FirstCommand));
static_assert(Is(TOLVA_COMMAND_LAST, FirmwareCommands::LastCommand));


// Shared by every handle; built in this order and destroyed in reverse order.
struct LibraryObjects {
    std::shared_ptr<Logger> logger = std::make_shared<Logger>("Tolva", Logger::Error);
    std::shared_ptr<Configuration> configuration = std::make_shared<Configuration>(logger);
    std::shared_ptr<FirmwareCommands> firmwareCommands = std::make_shared<FirmwareCommands>();
    // The scattering filter tables, built at load like the rest, before any handle.
    const ScatteringFilters& scatteringFilters = GetScatteringFilters();
};

// Built on first use, so an export called from another file's static
// initialisation still finds them.
const LibraryObjects& Library()
{
    static const LibraryObjects objects;
    return objects;
}

// Otherwise built when the library is loaded.
const LibraryObjects& libraryAtLoad = Library();

ComputationManager* Manager(ComputationHandle handle)
{
    return static_cast<ComputationManager*>(handle);
}

// Logs an exception that reached the C boundary; nothing may unwind into the host.
void ReportException(const char* function) noexcept
{
    try {
        throw;
    } catch (const std::exception& e) {
        try {
            ErrorMessage(Library().logger) << function << " failed: " << e.what();
        } catch (...) {
        }
    } catch (...) {
        try {
            ErrorMessage(Library().logger) << function << " failed";
        } catch (...) {
        }
    }
}

// The raw-sample adapters reuse one buffer per registration, so delivering a
// package allocates nothing once the buffer has grown.
std::function<void(SncPackageData&)> SncAdapter(OnRawDataCallbackC callback)
{
    if (callback == nullptr) {
        return {};
    }
    return [callback, data = std::vector<float>()](SncPackageData& record) mutable {
        data.clear();
        for (const std::vector<float>& channel : record.channels) {
            data.insert(data.end(), channel.begin(), channel.end());
        }
        callback(static_cast<int>(record.timestamp), data.data(), data.size(), record.frequency,
                 record.frequencyStd, record.rms.data());
    };
}

std::function<void(ImuRawPackageData&)> ImuRawAdapter(OnRawDataCallbackC callback)
{
    if (callback == nullptr) {
        return {};
    }
    return [callback, data = std::vector<float>()](ImuRawPackageData& record) mutable {
        data.clear();
        for (const std::vector<float>& sample : record.samples) {
            data.insert(data.end(), sample.begin(), sample.end());
        }
        callback(static_cast<int>(record.timestamp), data.data(), data.size(), record.frequency,
                 record.frequencyStd, nullptr);
    };
}

std::function<void(ImuQuaternionPackageData&)> QuaternionAdapter(OnRawDataCallbackC callback)
{
    if (callback == nullptr) {
        return {};
    }
    return [callback, data = std::vector<float>()](ImuQuaternionPackageData& record) mutable {
        data.clear();
        for (const std::vector<float>& quaternion : record.quaternions) {
            data.insert(data.end(), quaternion.begin(), quaternion.end());
        }
        callback(static_cast<int>(record.timestamp), data.data(), data.size(), record.frequency,
                 record.frequencyStd, nullptr);
    };
}

// The texts get_json_recording hands out, one per calling thread, so threads never
// replace each other's text. A thread's text is replaced by its own next call; once
// the thread has ended (on Linux, once its per-thread holder has), the next call from
// any thread frees it.
#if defined(_WIN32)

// Windows keeps no per-thread object with a destructor here: libstdc++ pins the DLL
// for each such object until its thread ends, so a host's FreeLibrary leaves the DLL
// loaded and the thread's end unloads it from inside its own thread-exit callback,
// where the thread hangs. Each slot holds a handle to its thread instead, which
// shows when the thread has ended; the slots go with the library's statics at unload.
class RecordingTexts {
public:
    RecordingTexts() = default;
    RecordingTexts(const RecordingTexts&) = delete;
    RecordingTexts& operator=(const RecordingTexts&) = delete;

    ~RecordingTexts()
    {
        for (const Slot& slot : m_slots) {
            CloseHandle(slot.thread);
        }
    }

    // Frees the texts of ended threads, then makes `text` the calling thread's text.
    // The old text goes away with the argument: no text keeps the storage of a
    // larger one held before.
    const char* Replace(std::string text)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const DWORD self = GetCurrentThreadId();
        Slot* mine = nullptr;
        for (auto slot = m_slots.begin(); slot != m_slots.end();) {
            if (slot->threadId == self) {
                mine = &*slot;
                ++slot;
            } else if (WaitForSingleObject(slot->thread, 0) == WAIT_OBJECT_0) {
                CloseHandle(slot->thread);
                slot = m_slots.erase(slot);
            } else {
                ++slot;
            }
        }
        if (mine == nullptr) {
            HANDLE thread = nullptr;
            if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, SYNCHRONIZE,
                                 FALSE, 0)) {
                throw std::runtime_error("no handle to the calling thread, error " + std::to_string(GetLastError()));
            }
            try {
                mine = &m_slots.emplace_back();
            } catch (...) {
                CloseHandle(thread);
                throw;
            }
            mine->threadId = self;
            mine->thread = thread;
        }
        mine->text.swap(text);
        return mine->text.c_str();
    }

private:
    struct Slot {
        std::string text;
        DWORD threadId = 0;
        // Open while the slot exists, so no new thread gets the same id meanwhile.
        HANDLE thread = nullptr;
    };

    std::mutex m_mutex;
    // A list: a slot stays in place while others are added and removed.
    std::list<Slot> m_slots;
};

const char* ReplaceThisThreadsRecordingText(std::string text)
{
    static RecordingTexts texts;
    return texts.Replace(std::move(text));
}

#else

// A thread's end only marks its slot, since its last pointer stays valid until the
// next call from any thread, which frees it.
struct RecordingTextSlot {
    std::string text;
    bool orphaned = false;
};

class RecordingTexts {
public:
    // Frees the texts of ended threads, then makes `text` the text of `*slot`, which
    // is made here while null. Without a slot (a thread whose holder has ended) the
    // text goes into a new slot already marked, so the next call from any thread frees
    // it. The old text goes away with the argument: no text keeps the storage of a
    // larger one held before.
    const char* Replace(RecordingTextSlot** slot, std::string text)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_slots.remove_if([](const RecordingTextSlot& candidate) { return candidate.orphaned; });
        RecordingTextSlot* target = slot != nullptr ? *slot : nullptr;
        if (target == nullptr) {
            target = &m_slots.emplace_back();
            if (slot != nullptr) {
                *slot = target;
            } else {
                target->orphaned = true;
            }
        }
        target->text.swap(text);
        return target->text.c_str();
    }

    void Orphan(RecordingTextSlot& slot)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        slot.orphaned = true;
    }

private:
    std::mutex m_mutex;
    // A list: a slot stays in place while others are added and removed.
    std::list<RecordingTextSlot> m_slots;
};

// Each thread's holder shares the registry, so a thread ending after the library's
// statics are gone still finds it.
std::shared_ptr<RecordingTexts> RecordingTextRegistry()
{
    static const std::shared_ptr<RecordingTexts> registry = std::make_shared<RecordingTexts>();
    return registry;
}

// Set when this thread's holder has ended. C++ ends a thread's objects in the reverse
// order of their construction, so a host's own per-thread object built before the
// thread's first call ends after the holder, and may still call. Trivially
// destructible, so it can be read until the thread is gone.
thread_local bool t_recordingTextHolderEnded = false;

class ThreadRecordingText {
public:
    ThreadRecordingText() = default;
    ThreadRecordingText(const ThreadRecordingText&) = delete;
    ThreadRecordingText& operator=(const ThreadRecordingText&) = delete;

    ~ThreadRecordingText()
    {
        t_recordingTextHolderEnded = true;
        if (m_slot != nullptr) {
            m_registry->Orphan(*m_slot);
        }
    }

    const char* Replace(std::string text)
    {
        if (!m_registry) {
            m_registry = RecordingTextRegistry();
        }
        return m_registry->Replace(&m_slot, std::move(text));
    }

private:
    std::shared_ptr<RecordingTexts> m_registry;
    RecordingTextSlot* m_slot = nullptr;
};

const char* ReplaceThisThreadsRecordingText(std::string text)
{
    // An ended holder must not be touched again.
    if (t_recordingTextHolderEnded) {
        return RecordingTextRegistry()->Replace(nullptr, std::move(text));
    }
    thread_local ThreadRecordingText holder;
    return holder.Replace(std::move(text));
}

#endif

} // namespace

extern "C" {

ComputationHandle create_computation(int index, const char* modelPath, const char* writablePath)
{
    if (modelPath == nullptr || writablePath == nullptr) {
        return nullptr;
    }
    try {
        auto manager = std::make_unique<ComputationManager>(index, std::string(modelPath), std::string(writablePath),
                                                            Library().logger, Library().configuration);
        return manager.release();
    } catch (...) {
        ReportException("create_computation");
        return nullptr;
    }
}

void delete_computation(ComputationHandle handle)
{
    if (handle == nullptr) {
        return;
    }
    try {
        // From inside a callback the handle's running operation still uses it.
        if (Manager(handle)->IsInsideCallback()) {
            ErrorMessage(Library().logger) << "delete_computation called from inside a callback of the same handle; ignored";
            return;
        }
        std::unique_ptr<ComputationManager> manager(Manager(handle));
    } catch (...) {
        ReportException("delete_computation");
    }
}

void handle_data(ComputationHandle handle, const uint8_t* data, size_t length)
{
    if (handle == nullptr || (data == nullptr && length != 0)) {
        return;
    }
    try {
        // Read in place: a host replaying a long recording in one call does not
        // pay for a copy of it.
        Manager(handle)->HandleData(data, length);
    } catch (...) {
        ReportException("handle_data");
    }
}

void set_model_type(ComputationHandle handle, int modelType)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->SetModel(static_cast<ModelType>(modelType));
    } catch (...) {
        ReportException("set_model_type");
    }
}

int get_model_type(ComputationHandle handle)
{
    if (handle == nullptr) {
        return 0;
    }
    try {
        return Manager(handle)->GetModel();
    } catch (...) {
        ReportException("get_model_type");
        return 0;
    }
}

bool is_data_needed(ComputationHandle handle, int dataType)
{
    if (handle == nullptr || dataType < 0) {
        return false;
    }
    try {
        return Manager(handle)->IsDataNeeded(static_cast<DataType>(dataType));
    } catch (...) {
        ReportException("is_data_needed");
        return false;
    }
}

void set_on_snc_ready(ComputationHandle handle, OnRawDataCallbackC callback)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->SetOnSncPackageReadyCallBack(SncAdapter(callback));
    } catch (...) {
        ReportException("set_on_snc_ready");
    }
}

void set_on_imu_acc_ready(ComputationHandle handle, OnRawDataCallbackC callback)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->SetImuAccRawPackageReadyCallBack(ImuRawAdapter(callback));
    } catch (...) {
        ReportException("set_on_imu_acc_ready");
    }
}

void set_on_imu_gyro_ready(ComputationHandle handle, OnRawDataCallbackC callback)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->SetImuGyroPackageReadyCallBack(ImuRawAdapter(callback));
    } catch (...) {
        ReportException("set_on_imu_gyro_ready");
    }
}

void set_on_imu_quaternion_ready(ComputationHandle handle, OnRawDataCallbackC callback)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->SetImuQuaternionPackageReadyCallBack(QuaternionAdapter(callback));
    } catch (...) {
        ReportException("set_on_imu_quaternion_ready");
    }
}

void set_on_pressure_ready(ComputationHandle handle, OnPressureCallbackC callback)
{
    if (handle == nullptr) {
        return;
    }
    try {
        std::function<void(float)> adapter;
        if (callback != nullptr) {
            adapter = [callback](float value) { callback(value); };
        }
        Manager(handle)->SetOnProportionalReadyCallBack(std::move(adapter));
    } catch (...) {
        ReportException("set_on_pressure_ready");
    }
}

void set_on_gesture_ready(ComputationHandle handle, GestureCallbackC callback)
{
    if (handle == nullptr) {
        return;
    }
    try {
        std::function<void(GestureType)> adapter;
        if (callback != nullptr) {
            adapter = [callback](GestureType gesture) { callback(static_cast<int>(gesture)); };
        }
        Manager(handle)->SetOnGestureReadyCallBack(std::move(adapter));
    } catch (...) {
        ReportException("set_on_gesture_ready");
    }
}

void set_on_airmouse_button_changed(ComputationHandle handle, OnAirMouseButtonChangedCallbackC callback)
{
    if (handle == nullptr) {
        return;
    }
    try {
        std::function<void(unsigned char)> adapter;
        if (callback != nullptr) {
            adapter = [callback](unsigned char state) { callback(static_cast<char>(state)); };
        }
        Manager(handle)->SetOnAirMouseButtonChangedCallback(std::move(adapter));
    } catch (...) {
        ReportException("set_on_airmouse_button_changed");
    }
}

void set_on_navigation_ready(ComputationHandle handle, bool enabled)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->SetNavigationCallbackEnabled(enabled);
    } catch (...) {
        ReportException("set_on_navigation_ready");
    }
}

void set_on_embedded_levitap_ready(ComputationHandle handle, bool enabled)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->SetEmbeddedLevitapCallbackEnabled(enabled);
    } catch (...) {
        ReportException("set_on_embedded_levitap_ready");
    }
}

void enable_recording(ComputationHandle handle)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->EnableRecording();
    } catch (...) {
        ReportException("enable_recording");
    }
}

void disable_recording(ComputationHandle handle)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->DisableRecording();
    } catch (...) {
        ReportException("disable_recording");
    }
}

bool is_recording_enabled(ComputationHandle handle)
{
    if (handle == nullptr) {
        return false;
    }
    try {
        return Manager(handle)->IsRecordingEnabled();
    } catch (...) {
        ReportException("is_recording_enabled");
        return false;
    }
}

bool start_recording(ComputationHandle handle, const char* metadataJson, const int* types, int count, int maxSeconds)
{
    if (handle == nullptr || metadataJson == nullptr || count < 0 || (types == nullptr && count > 0)) {
        return false;
    }
    try {
        std::vector<RecordingDataType> recordingTypes;
        recordingTypes.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            recordingTypes.push_back(static_cast<RecordingDataType>(types[i]));
        }
        return Manager(handle)->StartRecording(std::string(metadataJson), recordingTypes, maxSeconds);
    } catch (...) {
        ReportException("start_recording");
        return false;
    }
}

void stop_recording(ComputationHandle handle)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->StopRecording();
    } catch (...) {
        ReportException("stop_recording");
    }
}

void record_pressure(ComputationHandle handle, float value)
{
    if (handle == nullptr) {
        return;
    }
    try {
        Manager(handle)->RecordPressure(value);
    } catch (...) {
        ReportException("record_pressure");
    }
}

void record_event(ComputationHandle handle, int eventType, const char* name)
{
    if (handle == nullptr || name == nullptr) {
        return;
    }
    try {
        Manager(handle)->RecordEvent(static_cast<EventType>(eventType), std::string(name));
    } catch (...) {
        ReportException("record_event");
    }
}

const char* get_json_recording(ComputationHandle handle)
{
    if (handle == nullptr) {
        return nullptr;
    }
    try {
        return ReplaceThisThreadsRecordingText(Manager(handle)->GetJsonRecording());
    } catch (...) {
        ReportException("get_json_recording");
        return nullptr;
    }
}

char* fill_json_buffer(ComputationHandle handle)
{
    if (handle == nullptr) {
        return nullptr;
    }
    try {
        // Serialised once, so the size and the text always agree.
        const std::string json = Manager(handle)->GetJsonRecording();
        char* buffer = static_cast<char*>(std::malloc(json.size() + 1));
        if (buffer == nullptr) {
            return nullptr;
        }
        std::memcpy(buffer, json.data(), json.size());
        buffer[json.size()] = '\0';
        return buffer;
    } catch (...) {
        ReportException("fill_json_buffer");
        return nullptr;
    }
}

void free_shared_buffer(char* buffer)
{
    std::free(buffer);
}

ByteBuffer get_firmware_command(int command)
{
    ByteBuffer result{nullptr, 0};
    try {
        const std::vector<uint8_t> bytes =
            Library().firmwareCommands->getCommandBytes(static_cast<FirmwareCommands::FirmwareCommand>(command));
        auto* data = static_cast<uint8_t*>(std::malloc(bytes.size()));
        if (data == nullptr) {
            return result;
        }
        std::memcpy(data, bytes.data(), bytes.size());
        result.data = data;
        result.length = bytes.size();
    } catch (...) {
        ReportException("get_firmware_command");
    }
    return result;
}

void free_firmware_buffer(uint8_t* data)
{
    std::free(data);
}

} // extern "C"
