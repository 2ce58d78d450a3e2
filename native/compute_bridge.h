#pragma once

// The library's C interface: computation handles, payload input, result
// callbacks, recording and the band's command bytes.
//
// Threads. The library starts none: every callback runs on the thread that
// called handle_data (or the setter that replaced it), inside that call. Every
// function taking a handle holds that handle's lock, so any of them may be
// called from any thread; calls on one handle run one at a time, and different
// handles do not wait for each other. A callback may call back into its own
// handle: the functions that only read (get_model_type, is_data_needed,
// is_recording_enabled, get_json_recording, fill_json_buffer) answer truly; the
// ones that change the handle, delete_computation included, are refused there
// with an error line and do nothing. delete_computation must not run while
// another thread is inside, or waiting for, a call on the same handle, and the
// handle must not be used after it.
//
// A callback may call into another handle: that call waits for the other handle's
// lock, and the callback's own handle stays locked meanwhile. It is safe when calls
// between handles go one way: while a callback of handle A may call into handle B,
// no callback of B may call into A. Otherwise a callback of A calling B while a
// callback of B calls A on another thread waits forever, each thread holding the
// lock the other needs; the library sets no order among handles' locks.
//
// Memory of recordings. A recording keeps every value it records until the next
// start_recording of its handle, which gives that memory back. Without a time
// limit (maxSeconds 0) it grows for as long as it runs, and its text is larger
// again: all nine SNC signals of 150,000 16-bit SNC packages hold about 110 MB
// and make a text of about 200 MB, which the handle keeps and get_json_recording
// copies, about 500 MB in all. Bound it with maxSeconds (the signals stop growing
// once the limit has passed), or record in parts: stop, fetch the text, start
// again.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define TOLVA_EXPORT __declspec(dllexport)
#else
#define TOLVA_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* ComputationHandle;

// The codes that the int parameters take and the callbacks pass. They are plain
// enumerations, so C and C++ both use them as int constants; the functions keep their
// int parameters.

// The band's data streams: is_data_needed's dataType. The host switches each stream on
// or off as is_data_needed answers, with the TOLVA_COMMAND_ENABLE_... and
// TOLVA_COMMAND_DISABLE_... ids of the same name (the accelerometer norm has none).
enum TolvaDataType {
    TOLVA_DATA_SNC = 0,              // SNC samples (set_on_snc_ready)
    TOLVA_DATA_IMU_ACC_NORM = 1,     // accelerometer norm; no C callback delivers it
    TOLVA_DATA_IMU_QUATERNION = 2,   // orientation quaternions (set_on_imu_quaternion_ready)
    TOLVA_DATA_IMU_GYRO = 3,         // gyroscope (set_on_imu_gyro_ready)
    TOLVA_DATA_IMU_ACC_RAW = 4,      // raw accelerometer (set_on_imu_acc_ready)
    TOLVA_DATA_NAVIGATION = 5,       // the band's own navigation output
    TOLVA_DATA_GESTURE = 6,          // the band's own gesture events
    TOLVA_DATA_PRESSURE = 7,         // the band's own pressure output
    TOLVA_DATA_EMBEDDED_LEVITAP = 8  // the band's own Levitap events
};

// Recognition models: set_model_type and get_model_type. A new handle runs AIR_MOUSE.
enum TolvaModelType {
    TOLVA_MODEL_AIR_MOUSE = 0,
    TOLVA_MODEL_BASIC_WITHOUT_QUATERNION = 1,
    TOLVA_MODEL_PRESSURE_EVALUATION = 2,
    TOLVA_MODEL_EMBEDDED = 3,          // no recognition here: the band's own outputs are used
    TOLVA_MODEL_WEIGHT_EVALUATION = 4  // the SNC window goes to weight estimation
};

// Gestures a GestureCallbackC receives; NONE is never reported.
enum TolvaGestureType {
    TOLVA_GESTURE_NONE = 0,
    TOLVA_GESTURE_MIDDLE_TAP = 1,
    TOLVA_GESTURE_INDEX_TAP = 2,
    TOLVA_GESTURE_THUMB = 3,
    TOLVA_GESTURE_SNAP = 4,
    TOLVA_GESTURE_BLOOM = 5,
    TOLVA_GESTURE_PINKY_TAP = 6,
    TOLVA_GESTURE_TWIST = 7,
    TOLVA_GESTURE_DOUBLE_INDEX_TAP = 8,
    TOLVA_GESTURE_DOUBLE_MIDDLE_TAP = 9,
    TOLVA_GESTURE_SWIPE_LEFT = 10,
    TOLVA_GESTURE_SWIPE_RIGHT = 11,
    TOLVA_GESTURE_LONG_PRESS = 12,
    TOLVA_GESTURE_FITTING = 13,
    TOLVA_GESTURE_PINCHING = 14
};

// The state an OnAirMouseButtonChangedCallbackC receives.
enum TolvaButtonState {
    TOLVA_BUTTON_RELEASE = 0,
    TOLVA_BUTTON_PRESS = 1
};

// Kinds of recorded events: record_event's eventType. The recording's text lists them
// under "gesture" and "button".
enum TolvaEventType {
    TOLVA_EVENT_GESTURE = 0,
    TOLVA_EVENT_BUTTON = 1
};

// Signals a recording can hold: the entries of start_recording's types. The recording's
// text holds them under "snc", "acc" and "gyro", keyed "timeStamp", "button" (bit 31 of
// the time stamp), "1", "2", "3" (the scaled values the raw-sample callbacks get) and
// "1_no_factor", ... (the 16-bit counts unscaled; none from 24-bit SNC packages), and
// PRESSURE as "pressure". TOLVA_RECORDING_BUTTON collects bit 31 of all three streams in
// one list, which replaces each stream's own "button" list in the text. The app time
// stamps, FSR and the two neural outputs are never written into the text. Codes outside
// 0..31 are accepted and record nothing.
enum TolvaRecordingDataType {
    TOLVA_RECORDING_SNC_TIME_STAMP = 0,
    TOLVA_RECORDING_SNC_APP_TIME_STAMP = 1,
    TOLVA_RECORDING_SNC_BUTTON = 2,
    TOLVA_RECORDING_SNC_1 = 3,
    TOLVA_RECORDING_SNC_2 = 4,
    TOLVA_RECORDING_SNC_3 = 5,
    TOLVA_RECORDING_SNC_1_NO_FACTOR = 6,
    TOLVA_RECORDING_SNC_2_NO_FACTOR = 7,
    TOLVA_RECORDING_SNC_3_NO_FACTOR = 8,
    TOLVA_RECORDING_ACC_TIME_STAMP = 9,
    TOLVA_RECORDING_ACC_APP_TIME_STAMP = 10,
    TOLVA_RECORDING_ACC_BUTTON = 11,
    TOLVA_RECORDING_ACC_1 = 12,
    TOLVA_RECORDING_ACC_2 = 13,
    TOLVA_RECORDING_ACC_3 = 14,
    TOLVA_RECORDING_ACC_1_NO_FACTOR = 15,
    TOLVA_RECORDING_ACC_2_NO_FACTOR = 16,
    TOLVA_RECORDING_ACC_3_NO_FACTOR = 17,
    TOLVA_RECORDING_GYRO_TIME_STAMP = 18,
    TOLVA_RECORDING_GYRO_APP_TIME_STAMP = 19,
    TOLVA_RECORDING_GYRO_BUTTON = 20,
    TOLVA_RECORDING_GYRO_1 = 21,
    TOLVA_RECORDING_GYRO_2 = 22,
    TOLVA_RECORDING_GYRO_3 = 23,
    TOLVA_RECORDING_GYRO_1_NO_FACTOR = 24,
    TOLVA_RECORDING_GYRO_2_NO_FACTOR = 25,
    TOLVA_RECORDING_GYRO_3_NO_FACTOR = 26,
    TOLVA_RECORDING_BUTTON = 27,
    TOLVA_RECORDING_FSR = 28,
    TOLVA_RECORDING_NEURAL_OUTPUT_SNC_A = 29,
    TOLVA_RECORDING_NEURAL_OUTPUT_SNC_B = 30,
    TOLVA_RECORDING_PRESSURE = 31  // the values given to record_pressure
};

// Command ids of get_firmware_command, 0 to 52; any other id gives the single byte 00.
// The bytes are written to the band's command characteristic as they are. Named here are
// the ids the SDK's Python package sends; the others are the band's further commands.
enum TolvaFirmwareCommand {
    TOLVA_COMMAND_FIRST = 0,
    TOLVA_COMMAND_ENABLE_NAVIGATION = 0,
    TOLVA_COMMAND_DISABLE_NAVIGATION = 1,
    TOLVA_COMMAND_ENABLE_SNC = 3,
    TOLVA_COMMAND_DISABLE_SNC = 4,
    TOLVA_COMMAND_ENABLE_IMU_ACC_RAW = 5,
    TOLVA_COMMAND_DISABLE_IMU_ACC_RAW = 6,
    TOLVA_COMMAND_ENABLE_IMU_GYRO = 7,
    TOLVA_COMMAND_DISABLE_IMU_GYRO = 8,
    TOLVA_COMMAND_ENABLE_IMU_QUATERNION = 9,
    TOLVA_COMMAND_DISABLE_IMU_QUATERNION = 10,
    TOLVA_COMMAND_ENABLE_EMBEDDED_LEVITAP = 16,
    TOLVA_COMMAND_DISABLE_EMBEDDED_LEVITAP = 17,
    TOLVA_COMMAND_ENABLE_GESTURE = 18,
    TOLVA_COMMAND_DISABLE_GESTURE = 19,
    TOLVA_COMMAND_ENABLE_PRESSURE = 20,
    TOLVA_COMMAND_DISABLE_PRESSURE = 21,
    // A template, 51 00: byte 1 becomes 1 for the left hand, 0 for the right.
    TOLVA_COMMAND_HAND_TYPE = 36,
    // A template, 45 00 00: byte 1 becomes the output's target (0 navigation to HID,
    // 1 navigation to the application, 2 gestures to HID), byte 2 1 for on, 0 for off.
    TOLVA_COMMAND_SEND_FIRMWARE_OUTPUT_TO = 39,
    TOLVA_COMMAND_LAST = 52
};

typedef struct ByteBuffer {
    uint8_t* data;
    size_t length;
} ByteBuffer;

// One package of a raw stream; neither array may be kept after the call returns.
//   timestamp     the band's unsigned 32-bit time stamp as received, in an int (bit 31
//                 carries the band's button state); 0 for a 24-bit SNC package, which has
//                 none.
//   data, count   SNC: channel after channel, all samples of channel 1, then of
//                 channel 2, then of channel 3 (count 54 from a 16-bit package, 81 from a
//                 24-bit one), scaled to full scale 1.0. Accelerometer and gyroscope: eight
//                 samples, each x, y, z (x0, y0, z0, x1, ...; count 24), the counts
//                 divided by 8192 (accelerometer) or 16.384 (gyroscope). Quaternion: four
//                 quaternions one after the other, each its four components in the band's
//                 order (count 16), the counts divided by 100.
//   frequency     packages of this stream counted in the last counting period of about a
//                 second; 0 until one has ended, and always for quaternions. The first
//                 period starts when the handle is created, and a period ends with the
//                 first package that comes more than a second after it began, which counts
//                 into it. A stream that starts later (a band is discovered long before it
//                 streams) therefore reads 1 at first, its first package having ended a
//                 period of its own, and its true rate about a second later.
//   frequencyStd  standard deviation of the last ten period counts (large for about ten
//                 seconds after such a late start); 0 for quaternions.
//   rms           SNC: three floats, per channel the root mean square of its last 180
//                 samples; NULL for the other streams.
typedef void (*OnRawDataCallbackC)(int timestamp, const float* data, size_t count, int frequency, float frequencyStd,
                                   const float* rms);
// The pressure (proportional) value, from 0 to 1.
typedef void (*OnPressureCallbackC)(float value);
// A recognised gesture, a TOLVA_GESTURE_... code.
typedef void (*GestureCallbackC)(int gestureType);
// The pointer button, TOLVA_BUTTON_PRESS or TOLVA_BUTTON_RELEASE.
typedef void (*OnAirMouseButtonChangedCallbackC)(char state);

// A new handle. `index` is the caller's number for the band, used only in a debug line.
// modelPath and writablePath are prefixes: file names are appended to them directly, so a
// folder needs its trailing separator ("models/", not "models"). The library creates an
// empty file "weights" under writablePath when there is none. NULL only when the handle
// cannot be built (or a path is NULL).
TOLVA_EXPORT ComputationHandle create_computation(int index, const char* modelPath, const char* writablePath);
TOLVA_EXPORT void delete_computation(ComputationHandle handle);
// One BLE notification of the band's SNC or IMU characteristic, as received; packages may
// be split over notifications. Every callback fires inside this call.
TOLVA_EXPORT void handle_data(ComputationHandle handle, const uint8_t* data, size_t length);
// A TOLVA_MODEL_... code; any other is refused with an error line.
TOLVA_EXPORT void set_model_type(ComputationHandle handle, int modelType);
// The current TOLVA_MODEL_... code.
TOLVA_EXPORT int get_model_type(ComputationHandle handle);
// Whether the band's stream of this TOLVA_DATA_... code is needed now. The answer changes
// with callbacks, flags, model and recording, and when a recording's time limit passes.
TOLVA_EXPORT bool is_data_needed(ComputationHandle handle, int dataType);
// The raw-sample callbacks; NULL clears one.
TOLVA_EXPORT void set_on_snc_ready(ComputationHandle handle, OnRawDataCallbackC callback);
TOLVA_EXPORT void set_on_imu_acc_ready(ComputationHandle handle, OnRawDataCallbackC callback);
TOLVA_EXPORT void set_on_imu_gyro_ready(ComputationHandle handle, OnRawDataCallbackC callback);
TOLVA_EXPORT void set_on_imu_quaternion_ready(ComputationHandle handle, OnRawDataCallbackC callback);
// The result callbacks; NULL clears one. Setting the pressure or gesture callback also
// empties the handle's windows, so recognition starts afresh.
TOLVA_EXPORT void set_on_pressure_ready(ComputationHandle handle, OnPressureCallbackC callback);
TOLVA_EXPORT void set_on_gesture_ready(ComputationHandle handle, GestureCallbackC callback);
TOLVA_EXPORT void set_on_airmouse_button_changed(ComputationHandle handle, OnAirMouseButtonChangedCallbackC callback);
// Flags, not callbacks: whether the band's navigation output and Levitap events are
// wanted. They count for is_data_needed of TOLVA_DATA_NAVIGATION and, under
// TOLVA_MODEL_EMBEDDED, TOLVA_DATA_EMBEDDED_LEVITAP.
TOLVA_EXPORT void set_on_navigation_ready(ComputationHandle handle, bool enabled);
TOLVA_EXPORT void set_on_embedded_levitap_ready(ComputationHandle handle, bool enabled);
// Recording is enabled on a new handle; while disabled, start and stop refuse.
TOLVA_EXPORT void enable_recording(ComputationHandle handle);
TOLVA_EXPORT void disable_recording(ComputationHandle handle);
TOLVA_EXPORT bool is_recording_enabled(ComputationHandle handle);
// Starts recording the `count` TOLVA_RECORDING_... codes in `types`. The members of
// metadataJson (a JSON object as text, "{}" for none) go into the recording's text beside
// "data". maxSeconds limits how long signals are recorded, 0 for no limit. False when
// recording is disabled or a recording runs already. With count 0 nothing is recorded.
TOLVA_EXPORT bool start_recording(ComputationHandle handle, const char* metadataJson, const int* types, int count,
                                  int maxSeconds);
// Ends the recording and builds its text (get_json_recording, fill_json_buffer).
TOLVA_EXPORT void stop_recording(ComputationHandle handle);
// A value for TOLVA_RECORDING_PRESSURE.
TOLVA_EXPORT void record_pressure(ComputationHandle handle, float value);
// An event of a TOLVA_EVENT_... kind, recorded with its name and the seconds since the
// recording's start; only while a recording runs.
TOLVA_EXPORT void record_event(ComputationHandle handle, int eventType, const char* name);
// The recording's text, owned by the library; do not free it. Each thread has its
// own: it stays valid until the same thread's next call of get_json_recording (for
// any handle), and once that thread is ending (destroying its thread-local objects)
// or has ended, until the next call of get_json_recording from any thread, or until
// the library is unloaded. Another thread's calls never replace it.
TOLVA_EXPORT const char* get_json_recording(ComputationHandle handle);
// A copy to release with free_shared_buffer.
TOLVA_EXPORT char* fill_json_buffer(ComputationHandle handle);
TOLVA_EXPORT void free_shared_buffer(char* buffer);
// The bytes of a TOLVA_COMMAND_... id; needs no handle. `data` to release with
// free_firmware_buffer; NULL (length 0) only when memory ran out.
TOLVA_EXPORT ByteBuffer get_firmware_command(int command);
TOLVA_EXPORT void free_firmware_buffer(uint8_t* data);

#ifdef __cplusplus
}
#endif
