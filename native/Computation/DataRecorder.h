#pragma once

// Records selected signals and named events of one handle and turns them into
// the recording JSON document when a recording stops.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Enumerations.h"
#include "JsonText.h"
#include "Logger.h"
#include "PackageData.h"
#include "Timer.h"

namespace Tolva::Computation {

class DataRecorder {
public:
    struct Event {
        std::string name;
        double time;
    };

    static constexpr int NumOfRecordingTypes = 32;

    explicit DataRecorder(std::shared_ptr<Logger> logger);
    // The recording timer (time limit, event times) reads `recordingClock`;
    // lets a host or a test drive the time limit.
    DataRecorder(std::shared_ptr<Logger> logger, Timer::MonotonicClock recordingClock);

    void Enable();
    void Disable();
    bool IsEnabled() const { return m_enabled; }

    bool StartRecording(const std::string& metadata, const std::vector<RecordingDataType>& types, int maxSeconds);
    bool StopRecording();
    // Every started recording gets the next number, so a holder can tell whether the
    // recording running now is still the one it started.
    std::uint64_t GetRecordingNumber() const { return m_recordingNumber; }
    bool IsRunning(std::uint64_t recordingNumber) const
    {
        return IsRecording() && recordingNumber == m_recordingNumber;
    }

    // The document is serialised once per start and stop; every call returns
    // the same bytes until the next one.
    const std::string& GetJsonRecording() const;

    bool IsRecordingType(RecordingDataType type);

    // Called for every package of these streams; each feeds only the signals
    // being recorded, and nothing once the time limit has passed.
    void RecordSnc(const SncPackageData& record);
    void RecordImuAccRaw(const ImuRawPackageData& record);
    void RecordGyro(const ImuRawPackageData& record);
    void RecordPressure(float value);
    void RecordFSR(int value);
    void RecordEvent(EventType type, const std::string& name);
    void UpdateTensorFlowOutput(const std::vector<std::vector<float>>& outputs);

    bool IsDataNeeded(DataType type);

    // An empty list for a code outside 0..31.
    const std::vector<float>& GetSignals(RecordingDataType type) const;

    // Read directly by the computation manager to answer whether recording is enabled.
    bool m_enabled = true;

private:
    bool IsRecording() const { return !m_recordingTypes.empty(); }
    void Append(RecordingDataType type, float value);

    void ClearBuffer();
    void SaveDataRecord();
    void AddEventsToJson(std::string& data, EventType type, const char* key) const;
    void WriteSignal(std::string& out, int code) const;
    void WriteSignals(std::string& out, const std::map<std::string, int>& members) const;

    void RecordSncType(const SncPackageData& record, int channel, RecordingDataType type);
    void RecordSncNoFactorType(const SncPackageData& record, int channel, RecordingDataType type);
    void RecordAppTimeStampType(RecordingDataType type);
    template <typename Record> void RecordButtonType(const Record& record, RecordingDataType type);
    template <typename Record> void RecordTimeStampType(const Record& record, RecordingDataType type);
    template <typename Record> void RecordAccType(const Record& record, int axis, RecordingDataType type);
    template <typename Record> void RecordImuNoFactor(const Record& record, int axis, RecordingDataType type);

    // The three time-stamp signals (codes 0, 9, 18) exactly as received, for
    // the writer; a float holds a 32-bit stamp only to 24 bits.
    std::vector<std::uint32_t>* ExactTimeStamps(RecordingDataType type);
    const std::vector<std::uint32_t>* ExactTimeStamps(int code) const;

    std::set<RecordingDataType> m_recordingTypes;
    std::uint64_t m_recordingNumber = 0;
    std::map<EventType, std::vector<Event>> m_events;
    std::shared_ptr<Logger> m_logger;
    std::vector<std::vector<float>> m_recordedSignals;
    std::vector<std::uint32_t> m_sncTimeStamps;
    std::vector<std::uint32_t> m_accTimeStamps;
    std::vector<std::uint32_t> m_gyroTimeStamps;
    // The metadata of the last successful start.
    nlohmann::json m_metadata;
    // The JSON text: "null" at construction, the metadata while a recording
    // runs, the finished document after a stop.
    std::string m_record;
    Timer m_appTimer;
    Timer m_recordingTimer;
    int m_maxSeconds = 0;
};

} // namespace Tolva::Computation
