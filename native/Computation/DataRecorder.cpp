/*
 * Collects the signals of one handle's SNC, accelerometer and gyroscope packages, plus pressure
 * and named events, into per-code float lists while a recording runs, and writes them out as one
 * JSON text when it stops. A recording runs while the set of selected types is non-empty:
 * StartRecording fills that set and resets the buffers, the events and the timer, and each
 * Record... call appends only to the selected types that are still inside the time limit.
 * StopRecording empties the set, and SaveDataRecord builds the document by hand, placing the
 * signals under "data" among the metadata's own members. The enabled flag gates starting,
 * stopping, events and IsDataNeeded.
 */
#include "DataRecorder.h"

#include <string_view>

#include "ComputationManager.h"

namespace Tolva::Computation {

namespace {

constexpr int kButtonCode = static_cast<int>(RecordingDataType::Button);
constexpr int kPressureCode = static_cast<int>(RecordingDataType::Pressure);

bool InRange(int code, RecordingDataType first, RecordingDataType last)
{
    return code >= static_cast<int>(first) && code <= static_cast<int>(last);
}

// A stream's object holds its own signals except the app time, plus the shared
// button signal.
bool IsStreamSignal(int code, RecordingDataType timeStamp, RecordingDataType appTimeStamp, RecordingDataType last)
{
    // For the SNC stream, codes 0 and 2..8 pass, and so does 27, while code 1 (its app time) does
    // not. Code 27 passes for all three streams.
    return code == kButtonCode || (InRange(code, timeStamp, last) && code != static_cast<int>(appTimeStamp));
}

void BeginMember(std::string& out, std::string_view key)
{
    // Precondition: out is non-empty. Every caller has already written an opening brace, so the
    // first member of an object gets no comma.
    if (out.back() != '{') {
        out += ", ";
    }
    JsonText::AppendString(key, out);
    out += ": ";
}

} // namespace

// Makes 32 empty signal lists, one per recording code, so Append can index by code without growing
// the outer vector.
DataRecorder::DataRecorder(std::shared_ptr<Logger> logger)
    : m_logger(logger),
      m_recordedSignals(NumOfRecordingTypes),
      m_metadata(nullptr),
      m_record("null"),
      m_appTimer("appTimeStamps", logger, 1),
      m_recordingTimer("Recording Timer", logger, 1)
{
}

DataRecorder::DataRecorder(std::shared_ptr<Logger> logger, Timer::MonotonicClock recordingClock)
    : DataRecorder(std::move(logger))
{
    // Replaces the clock only after delegation; the app timer keeps its default clock.
    m_recordingTimer.SetMonotonicClock(std::move(recordingClock));
}

void DataRecorder::Enable()
{
    m_enabled = true;
    InfoMessage(m_logger) << "DataRecorder Turned On" << "\n";
}

void DataRecorder::Disable()
{
    m_enabled = false;
    InfoMessage(m_logger) << "DataRecorder Turned Off" << "\n";
}

bool DataRecorder::StartRecording(const std::string& metadata, const std::vector<RecordingDataType>& types, int maxSeconds)
{
    ErrorMessage(m_logger) << "Start recording";
    if (!m_enabled) {
        ErrorMessage(m_logger) << "Recordong is disabled";
        return false;
    }
    // A refused start leaves the running recording's timer and limit alone.
    if (IsRecording()) {
        return false;
    }
    // The timer restarts first, so the time limit and all event times count from this start.
    m_recordingTimer.Start();
    m_maxSeconds = maxSeconds;

    m_metadata = JsonText::Parse(metadata);
    // Swapped, not assigned: assigning a short text keeps the storage of the long
    // document before it.
    JsonText::Dump(m_metadata).swap(m_record);
    m_events.clear();
    ClearBuffer();
    // The set is empty here, since a running recording returned above, and duplicate types
    // collapse into one. An empty list leaves IsRecording false, so later samples, events and
    // StopRecording all see no recording, though the number below still advances.
    m_recordingTypes.insert(types.begin(), types.end());
    ++m_recordingNumber;
    return true;
}

bool DataRecorder::StopRecording()
{
    ErrorMessage(m_logger) << "StopRecording";
    if (!m_enabled) {
        ErrorMessage(m_logger) << "Recording is disabled";
        return false;
    }
    if (!IsRecording()) {
        return false;
    }
    // Emptied before writing, so no Record... call adds to the buffers once stopped. The buffers
    // stay readable through GetSignals until the next start.
    m_recordingTypes.clear();
    SaveDataRecord();
    return true;
}

const std::string& DataRecorder::GetJsonRecording() const
{
    return m_record;
}

bool DataRecorder::IsRecordingType(RecordingDataType type)
{
    if (m_recordingTypes.find(type) == m_recordingTypes.end()) {
        return false;
    }
    // The limit is whole seconds compared with the elapsed time. With maxSeconds 10, a sample at
    // 10.0 s is kept and one at 10.2 s is dropped; 0 means no limit.
    return m_maxSeconds == 0 || m_recordingTimer.GetElapsedTime() <= m_maxSeconds;
}

void DataRecorder::RecordSnc(const SncPackageData& record)
{
    RecordSncType(record, 0, RecordingDataType::Snc1);
    RecordSncType(record, 1, RecordingDataType::Snc2);
    RecordSncType(record, 2, RecordingDataType::Snc3);
    // Button is fed by SNC, accelerometer and gyroscope packages alike, so its list interleaves
    // entries from every stream being recorded.
    RecordButtonType(record, RecordingDataType::Button);
    RecordButtonType(record, RecordingDataType::SncButton);
    RecordTimeStampType(record, RecordingDataType::SncTimeStamp);
    RecordAppTimeStampType(RecordingDataType::SncAppTimeStamp);
    RecordSncNoFactorType(record, 0, RecordingDataType::Snc1NoFactor);
    RecordSncNoFactorType(record, 1, RecordingDataType::Snc2NoFactor);
    RecordSncNoFactorType(record, 2, RecordingDataType::Snc3NoFactor);
}

void DataRecorder::RecordImuAccRaw(const ImuRawPackageData& record)
{
    RecordButtonType(record, RecordingDataType::Button);
    RecordButtonType(record, RecordingDataType::AccButton);
    RecordTimeStampType(record, RecordingDataType::AccTimeStamp);
    RecordAppTimeStampType(RecordingDataType::AccAppTimeStamp);
    RecordAccType(record, 0, RecordingDataType::Acc1);
    RecordAccType(record, 1, RecordingDataType::Acc2);
    RecordAccType(record, 2, RecordingDataType::Acc3);
    RecordImuNoFactor(record, 0, RecordingDataType::Acc1NoFactor);
    RecordImuNoFactor(record, 1, RecordingDataType::Acc2NoFactor);
    RecordImuNoFactor(record, 2, RecordingDataType::Acc3NoFactor);
}

void DataRecorder::RecordGyro(const ImuRawPackageData& record)
{
    RecordButtonType(record, RecordingDataType::Button);
    RecordButtonType(record, RecordingDataType::GyroButton);
    RecordTimeStampType(record, RecordingDataType::GyroTimeStamp);
    RecordAppTimeStampType(RecordingDataType::GyroAppTimeStamp);
    RecordAccType(record, 0, RecordingDataType::Gyro1);
    RecordAccType(record, 1, RecordingDataType::Gyro2);
    RecordAccType(record, 2, RecordingDataType::Gyro3);
    RecordImuNoFactor(record, 0, RecordingDataType::Gyro1NoFactor);
    RecordImuNoFactor(record, 1, RecordingDataType::Gyro2NoFactor);
    RecordImuNoFactor(record, 2, RecordingDataType::Gyro3NoFactor);
}

void DataRecorder::RecordPressure(float value)
{
    if (IsRecordingType(RecordingDataType::Pressure)) {
        Append(RecordingDataType::Pressure, value);
    }
}

void DataRecorder::RecordFSR(int value)
{
    Append(RecordingDataType::Fsr, static_cast<float>(value));
}

void DataRecorder::RecordEvent(EventType type, const std::string& name)
{
    if (!m_enabled || !IsRecording()) {
        return;
    }
    // Events are not cut off by the time limit; only the enabled flag and a running recording gate
    // them.
    const double time = m_recordingTimer.GetElapsedTime();
    m_events[type].push_back(Event{name, time});
    InfoMessage(m_logger) << "Event recorded: " << name << " at time " << time << " seconds" << "\n";
}

void DataRecorder::UpdateTensorFlowOutput(const std::vector<std::vector<float>>& outputs)
{
    // Only a list of exactly seven outputs whose sixth holds two values is taken; any other shape
    // is ignored.
    if (outputs.size() != 7 || outputs[5].size() != 2) {
        return;
    }
    Append(RecordingDataType::NeuralOutputSncA, outputs[5][0]);
    Append(RecordingDataType::NeuralOutputSncB, outputs[5][1]);
}

bool DataRecorder::IsDataNeeded(DataType type)
{
    if (!m_enabled) {
        return false;
    }
    // Checks each code of a stream's range, app-time codes included, so one selected signal of
    // that stream is enough to need its data.
    auto anyOf = [this](RecordingDataType first, RecordingDataType last) {
        for (int code = static_cast<int>(first); code <= static_cast<int>(last); ++code) {
            if (IsRecordingType(static_cast<RecordingDataType>(code))) {
                return true;
            }
        }
        return false;
    };
    switch (type) {
    case DataType::Snc:
        return anyOf(RecordingDataType::SncTimeStamp, RecordingDataType::Snc3NoFactor);
    case DataType::ImuGyro:
        return anyOf(RecordingDataType::GyroTimeStamp, RecordingDataType::Gyro3NoFactor);
    case DataType::ImuAccRaw:
        return anyOf(RecordingDataType::AccTimeStamp, RecordingDataType::Acc3NoFactor);
    case DataType::Pressure:
        return IsRecordingType(RecordingDataType::Pressure);
    default:
        return false;
    }
}

const std::vector<float>& DataRecorder::GetSignals(RecordingDataType type) const
{
    // A shared empty list, so an out-of-range code still gets a valid reference that lives as long
    // as the program.
    static const std::vector<float> none;
    const int code = static_cast<int>(type);
    if (code < 0 || code >= NumOfRecordingTypes) {
        return none;
    }
    return m_recordedSignals[code];
}

void DataRecorder::Append(RecordingDataType type, float value)
{
    // No range check here; callers pass enumerators, and every one is below 32.
    m_recordedSignals[static_cast<int>(type)].push_back(value);
}

// Releases the storage too, not only the values: a long recording's lists would
// otherwise stay allocated for as long as the handle lives.
void DataRecorder::ClearBuffer()
{
    for (auto& signal : m_recordedSignals) {
        std::vector<float>().swap(signal);
    }
    std::vector<std::uint32_t>().swap(m_sncTimeStamps);
    std::vector<std::uint32_t>().swap(m_accTimeStamps);
    std::vector<std::uint32_t>().swap(m_gyroTimeStamps);
}

// This non-const form feeds RecordTimeStampType, which dereferences the result, so only the three
// time-stamp codes may reach it.
std::vector<std::uint32_t>* DataRecorder::ExactTimeStamps(RecordingDataType type)
{
    switch (type) {
    case RecordingDataType::SncTimeStamp: return &m_sncTimeStamps;
    case RecordingDataType::AccTimeStamp: return &m_accTimeStamps;
    case RecordingDataType::GyroTimeStamp: return &m_gyroTimeStamps;
    default: return nullptr;
    }
}

const std::vector<std::uint32_t>* DataRecorder::ExactTimeStamps(int code) const
{
    switch (static_cast<RecordingDataType>(code)) {
    case RecordingDataType::SncTimeStamp: return &m_sncTimeStamps;
    case RecordingDataType::AccTimeStamp: return &m_accTimeStamps;
    case RecordingDataType::GyroTimeStamp: return &m_gyroTimeStamps;
    default: return nullptr;
    }
}

void DataRecorder::SaveDataRecord()
{
    std::map<std::string, int> snc;
    std::map<std::string, int> acc;
    std::map<std::string, int> gyro;
    // Counts the values that will be written, to size the text buffer.
    std::size_t numOfValues = 0;
    // Later codes replace earlier ones under the same key: the shared button
    // signal (27) replaces each stream's own.
    for (int code = 0; code < NumOfRecordingTypes; ++code) {
        if (m_recordedSignals[code].empty()) {
            continue;
        }
        const std::string key = ComputationManager::ToString(static_cast<RecordingDataType>(code));
        bool written = false;
        if (IsStreamSignal(code, RecordingDataType::SncTimeStamp, RecordingDataType::SncAppTimeStamp, RecordingDataType::Snc3NoFactor)) {
            snc[key] = code;
            written = true;
        }
        if (IsStreamSignal(code, RecordingDataType::AccTimeStamp, RecordingDataType::AccAppTimeStamp, RecordingDataType::Acc3NoFactor)) {
            acc[key] = code;
            written = true;
        }
        if (IsStreamSignal(code, RecordingDataType::GyroTimeStamp, RecordingDataType::GyroAppTimeStamp, RecordingDataType::Gyro3NoFactor)) {
            gyro[key] = code;
            written = true;
        }
        if (written || code == kPressureCode) {
            // The shared button list is written into all three stream objects, so it counts three
            // times: 100 button entries add 300.
            numOfValues += m_recordedSignals[code].size() * (code == kButtonCode ? 3 : 1);
        }
    }

    // Members in byte order of their keys: acc, button, gesture, gyro, pressure, snc.
    std::string data;
    // Only a capacity hint; appending grows past it, so a low estimate costs a reallocation, not
    // output.
    data.reserve(numOfValues * 22 + 256);
    data += '{';
    if (!acc.empty()) {
        BeginMember(data, "acc");
        WriteSignals(data, acc);
    }
    // Events are written between acc and gyro to keep key order. Each member is left out when
    // empty, so a recording with nothing in it writes "data": {}.
    AddEventsToJson(data, EventType::Button, "button");
    AddEventsToJson(data, EventType::Gesture, "gesture");
    if (!gyro.empty()) {
        BeginMember(data, "gyro");
        WriteSignals(data, gyro);
    }
    if (!m_recordedSignals[kPressureCode].empty()) {
        BeginMember(data, "pressure");
        WriteSignal(data, kPressureCode);
    }
    if (!snc.empty()) {
        BeginMember(data, "snc");
        WriteSignals(data, snc);
    }
    data += '}';

    // The metadata's members with "data" in its place among them; metadata
    // that is not an object contributes nothing.
    static const std::string dataKey = "data";
    std::string document;
    document.reserve(data.size() + 256);
    document += '{';
    bool dataWritten = false;
    // nlohmann::json keeps object members sorted by key, so "data" goes in before the first larger
    // key: metadata {"a": 1, "z": 2} becomes {"a": 1, "data": {...}, "z": 2}. A metadata member
    // named "data" is dropped in favour of the signals.
    if (m_metadata.is_object()) {
        for (const auto& member : m_metadata.items()) {
            if (member.key() == dataKey) {
                continue;
            }
            if (!dataWritten && member.key() > dataKey) {
                BeginMember(document, dataKey);
                document += data;
                dataWritten = true;
            }
            BeginMember(document, member.key());
            JsonText::Dump(member.value(), document);
        }
    }
    // Reached when no metadata key sorts after "data" or the metadata is not an object; "data"
    // then goes last.
    if (!dataWritten) {
        BeginMember(document, dataKey);
        document += data;
    }
    document += '}';
    // Swapped so the old text's storage leaves with the local string.
    m_record.swap(document);
}

void DataRecorder::AddEventsToJson(std::string& data, EventType type, const char* key) const
{
    // A type has events only if they were recorded while enabled and recording.
    const auto events = m_events.find(type);
    if (events == m_events.end() || events->second.empty()) {
        return;
    }
    BeginMember(data, key);
    data += '[';
    bool first = true;
    for (const auto& event : events->second) {
        if (!first) {
            data += ", ";
        }
        first = false;
        // Each event is written as {"name": ..., "timeStamp": seconds since the start}.
        data += "{\"name\": ";
        JsonText::AppendString(event.name, data);
        data += ", \"timeStamp\": ";
        JsonText::AppendNumber(event.time, data);
        data += '}';
    }
    data += ']';
}

void DataRecorder::WriteSignal(std::string& out, int code) const
{
    out += '[';
    bool first = true;
    // For codes 0, 9 and 18, the exact stamps are written instead of the float list. A stamp of
    // 16777217 reads back as 16777216 from the float but is written as 16777217.
    if (const auto* exact = ExactTimeStamps(code)) {
        for (const auto value : *exact) {
            if (!first) {
                out += ", ";
            }
            first = false;
            JsonText::AppendNumber(static_cast<double>(value), out);
        }
    } else {
        for (const auto value : m_recordedSignals[code]) {
            if (!first) {
                out += ", ";
            }
            first = false;
            JsonText::AppendNumber(static_cast<double>(value), out);
        }
    }
    out += ']';
}

void DataRecorder::WriteSignals(std::string& out, const std::map<std::string, int>& members) const
{
    out += '{';
    for (const auto& [key, code] : members) {
        BeginMember(out, key);
        WriteSignal(out, code);
    }
    out += '}';
}

void DataRecorder::RecordSncType(const SncPackageData& record, int channel, RecordingDataType type)
{
    if (IsRecordingType(type)) {
        // Every value of the channel is appended, so one package adds as many entries as the
        // channel holds.
        const auto& values = record.channels[channel];
        auto& signal = m_recordedSignals[static_cast<int>(type)];
        signal.insert(signal.end(), values.begin(), values.end());
    }
}

void DataRecorder::RecordSncNoFactorType(const SncPackageData& record, int channel, RecordingDataType type)
{
    if (IsRecordingType(type)) {
        const auto& values = record.rawChannels[channel];
        auto& signal = m_recordedSignals[static_cast<int>(type)];
        signal.insert(signal.end(), values.begin(), values.end());
    }
}

void DataRecorder::RecordAppTimeStampType(RecordingDataType type)
{
    if (IsRecordingType(type)) {
        // Never started: whole milliseconds since the system clock's epoch.
        Append(type, static_cast<float>(m_appTimer.GetMillisElapsedTime()));
    }
}

template <typename Record>
void DataRecorder::RecordButtonType(const Record& record, RecordingDataType type)
{
    if (IsRecordingType(type)) {
        // The top bit of the 32-bit stamp becomes the entry: a stamp of 0x80000005 records 1, and
        // 0x00000005 records 0.
        Append(type, (record.timestamp >> 31) != 0 ? 1.0f : 0.0f);
    }
}

template <typename Record>
void DataRecorder::RecordTimeStampType(const Record& record, RecordingDataType type)
{
    if (IsRecordingType(type)) {
        Append(type, static_cast<float>(record.timestamp));
        // Non-null, because this is only called with the three time-stamp types.
        ExactTimeStamps(type)->push_back(record.timestamp);
    }
}

template <typename Record>
void DataRecorder::RecordAccType(const Record& record, int axis, RecordingDataType type)
{
    if (IsRecordingType(type)) {
        auto& signal = m_recordedSignals[static_cast<int>(type)];
        for (const auto& sample : record.samples) {
            // A sample shorter than axis+1 adds nothing to that axis, so the three axis lists can
            // differ in length.
            if (static_cast<std::size_t>(axis) < sample.size()) {
                signal.push_back(sample[axis]);
            }
        }
    }
}

template <typename Record>
void DataRecorder::RecordImuNoFactor(const Record& record, int axis, RecordingDataType type)
{
    if (IsRecordingType(type)) {
        auto& signal = m_recordedSignals[static_cast<int>(type)];
        for (const auto& sample : record.rawSamples) {
            // The same per-sample length check as above, applied to the samples without factor.
            if (static_cast<std::size_t>(axis) < sample.size()) {
                signal.push_back(sample[axis]);
            }
        }
    }
}

} // namespace Tolva::Computation
