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

typedef struct ByteBuffer {
    uint8_t* data;
    size_t length;
} ByteBuffer;

typedef void (*OnRawDataCallbackC)(int timestamp, const float* data, size_t count, int frequency, float frequencyStd,
                                   const float* rms);
typedef void (*OnPressureCallbackC)(float value);
typedef void (*GestureCallbackC)(int gestureType);
typedef void (*OnAirMouseButtonChangedCallbackC)(char state);

TOLVA_EXPORT ComputationHandle create_computation(int index, const char* modelPath, const char* writablePath);
TOLVA_EXPORT void delete_computation(ComputationHandle handle);
TOLVA_EXPORT void handle_data(ComputationHandle handle, const uint8_t* data, size_t length);
TOLVA_EXPORT void set_model_type(ComputationHandle handle, int modelType);
TOLVA_EXPORT int get_model_type(ComputationHandle handle);
TOLVA_EXPORT bool is_data_needed(ComputationHandle handle, int dataType);
TOLVA_EXPORT void set_on_snc_ready(ComputationHandle handle, OnRawDataCallbackC callback);
TOLVA_EXPORT void set_on_imu_acc_ready(ComputationHandle handle, OnRawDataCallbackC callback);
TOLVA_EXPORT void set_on_imu_gyro_ready(ComputationHandle handle, OnRawDataCallbackC callback);
TOLVA_EXPORT void set_on_imu_quaternion_ready(ComputationHandle handle, OnRawDataCallbackC callback);
TOLVA_EXPORT void set_on_pressure_ready(ComputationHandle handle, OnPressureCallbackC callback);
TOLVA_EXPORT void set_on_gesture_ready(ComputationHandle handle, GestureCallbackC callback);
TOLVA_EXPORT void set_on_airmouse_button_changed(ComputationHandle handle, OnAirMouseButtonChangedCallbackC callback);
TOLVA_EXPORT void set_on_navigation_ready(ComputationHandle handle, bool enabled);
TOLVA_EXPORT void set_on_embedded_levitap_ready(ComputationHandle handle, bool enabled);
TOLVA_EXPORT void enable_recording(ComputationHandle handle);
TOLVA_EXPORT void disable_recording(ComputationHandle handle);
TOLVA_EXPORT bool is_recording_enabled(ComputationHandle handle);
TOLVA_EXPORT bool start_recording(ComputationHandle handle, const char* metadataJson, const int* types, int count,
                                  int maxSeconds);
TOLVA_EXPORT void stop_recording(ComputationHandle handle);
TOLVA_EXPORT void record_pressure(ComputationHandle handle, float value);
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
// `data` to release with free_firmware_buffer.
TOLVA_EXPORT ByteBuffer get_firmware_command(int command);
TOLVA_EXPORT void free_firmware_buffer(uint8_t* data);

#ifdef __cplusplus
}
#endif
