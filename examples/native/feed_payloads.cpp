// Feeds band payloads through the library's C interface, as a host would, and
// prints what the callbacks receive: SNC, gyroscope, raw-accelerometer and
// quaternion samples with their package rate and RMS.
//
// Usage: feed_payloads [writable-folder/]

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compute_bridge.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the value low byte first, using two's complement for negatives. For example, −1000
// becomes 0x18, 0xFC.
void Append16(Bytes& out, int value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void Append32(Bytes& out, uint32_t value)
{
    // Writes four bytes, least significant first.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// 54 interleaved 16-bit samples and a time stamp; 113 bytes with the type byte 8.
Bytes Snc16(uint32_t timestamp, bool typed)
{
    Bytes out;
    if (typed) {
        // The leading type byte is optional; without it the package is 112 bytes.
        out.push_back(8);
    }
    for (int k = 0; k < 54; ++k) {
        // Sample k belongs to channel k % 3 and holds (channel + 1) × 1000. The sign flips every
        // three samples: k = 0–2 gives 1000, 2000, 3000, and k = 3–5 gives −1000, −2000, −3000.
        Append16(out, (k % 3 + 1) * 1000 * ((k / 3) % 2 == 0 ? 1 : -1));
    }
    // The time stamp comes last: 1 + 54 × 2 + 4 = 113 bytes when typed.
    Append32(out, timestamp);
    return out;
}

// 81 interleaved 24-bit samples, no time stamp: 243 bytes.
Bytes Snc24()
{
    Bytes out;
    for (int k = 0; k < 81; ++k) {
        // Channel k % 3 gets (channel + 1) × 100000, which is at most 300000 and still fits in the
        // three little-endian bytes written below.
        const int value = (k % 3 + 1) * 100000;
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>((value >> 16) & 0xFF));
    }
    return out;
}

// Gyroscope (type 4) or raw accelerometer (type 10): eight x, y, z samples.
Bytes ImuRaw(uint8_t type, uint32_t timestamp)
{
    // The package is the type byte, then 8 × 3 × 2 = 48 sample bytes, then the 4-byte time stamp:
    // 53 bytes in all.
    Bytes out{type};
    for (int s = 0; s < 8; ++s) {
        Append16(out, 8192);
        // The y axis runs from 0 down to −28672 across the eight samples.
        Append16(out, -4096 * s);
        Append16(out, 16384);
    }
    Append32(out, timestamp);
    return out;
}

Bytes Quaternion(uint32_t timestamp)
{
    // The package is type byte 11, four groups of four 16-bit values, then the time stamp: 1 + 32
    // + 4 = 37 bytes.
    Bytes out{11};
    for (int q = 0; q < 4; ++q) {
        Append16(out, 100);
        Append16(out, 0);
        Append16(out, -50);
        Append16(out, 25 * q);
    }
    Append32(out, timestamp);
    return out;
}

void Print(const char* stream, int timestamp, const float* data, size_t count, int frequency, float frequencyStd,
           const float* rms)
{
    // The time stamp is printed unsigned so a set top bit reads as a large number, not a negative
    // one. For example, 0x80000010 prints as 2147483664.
    std::printf("\n%-10s timestamp=%u count=%zu frequency=%d std=%.3f first=[", stream,
                static_cast<unsigned>(timestamp), count, frequency, frequencyStd);
    // Only the first four values are printed; longer data ends with "...".
    for (size_t i = 0; i < count && i < 4; ++i) {
        std::printf(i == 0 ? "%.6g" : ", %.6g", data[i]);
    }
    std::printf(count > 4 ? ", ...]" : "]");
    // The RMS pointer may be null; when it is present, three values are read from it.
    if (rms != nullptr) {
        std::printf(" rms=[%.4f, %.4f, %.4f]", rms[0], rms[1], rms[2]);
    }
    std::fflush(stdout);
}

// The callbacks have C linkage and the signature the set_on_*_ready functions take. Each one only
// tags its output with a stream name.
extern "C" void OnSnc(int t, const float* d, size_t n, int f, float s, const float* r) { Print("snc", t, d, n, f, s, r); }
extern "C" void OnGyro(int t, const float* d, size_t n, int f, float s, const float* r) { Print("gyro", t, d, n, f, s, r); }
extern "C" void OnAcc(int t, const float* d, size_t n, int f, float s, const float* r) { Print("acc", t, d, n, f, s, r); }
extern "C" void OnQuaternion(int t, const float* d, size_t n, int f, float s, const float* r)
{
    Print("quaternion", t, d, n, f, s, r);
}

void Feed(ComputationHandle handle, const char* what, const Bytes& payload)
{
    std::printf("\n\n>> %s (%zu bytes)", what, payload.size());
    // Flushing first keeps this header ahead of any callback output that handle_data produces.
    std::fflush(stdout);
    handle_data(handle, payload.data(), payload.size());
}

} // namespace

int main(int argc, char** argv)
{
    // Folders are prefixes: file names are appended directly, so they end with a separator.
    const std::string folder = argc > 1 ? argv[1] : "./";
    ComputationHandle handle = create_computation(0, folder.c_str(), folder.c_str());
    if (handle == nullptr) {
        std::printf("create_computation failed\n");
        return 1;
    }
    // The callbacks are registered before the is_data_needed query below. The C example checks
    // that setting or clearing the SNC callback changes that answer.
    set_on_snc_ready(handle, OnSnc);
    set_on_imu_gyro_ready(handle, OnGyro);
    set_on_imu_acc_ready(handle, OnAcc);
    set_on_imu_quaternion_ready(handle, OnQuaternion);

    std::printf("\n\nData needed now:");
    const struct {
        int type;
        const char* name;
    } streams[] = {{TOLVA_DATA_SNC, "Snc"},
                   {TOLVA_DATA_IMU_ACC_NORM, "ImuAccNorm"},
                   {TOLVA_DATA_IMU_QUATERNION, "ImuQuaternion"},
                   {TOLVA_DATA_IMU_GYRO, "ImuGyro"},
                   {TOLVA_DATA_IMU_ACC_RAW, "ImuAccRaw"},
                   {TOLVA_DATA_NAVIGATION, "Navigation"},
                   {TOLVA_DATA_GESTURE, "Gesture"},
                   {TOLVA_DATA_PRESSURE, "Pressure"},
                   {TOLVA_DATA_EMBEDDED_LEVITAP, "EmbeddedLevitap"}};
    for (const auto& stream : streams) {
        std::printf(" %s=%s", stream.name, is_data_needed(handle, stream.type) ? "yes" : "no");
    }

    // The untyped package's time stamp has its top bit set.
    Feed(handle, "SNC, 16-bit, no type byte", Snc16(0x80000010u, false));
    const Bytes typed = Snc16(0x20, true);
    // A 113-byte package split 60 + 53 across two calls shows that one package may arrive in
    // pieces.
    Feed(handle, "first 60 bytes of a typed SNC package", Bytes(typed.begin(), typed.begin() + 60));
    Feed(handle, "its remaining 53 bytes", Bytes(typed.begin() + 60, typed.end()));
    Feed(handle, "SNC, 24-bit", Snc24());
    Bytes mixed = ImuRaw(4, 0x30);
    const Bytes acc = ImuRaw(10, 0x31);
    const Bytes quaternion = Quaternion(0x32);
    mixed.insert(mixed.end(), acc.begin(), acc.end());
    mixed.insert(mixed.end(), quaternion.begin(), quaternion.end());
    // One call carries three packages back to back: 53 + 53 + 37 = 143 bytes.
    Feed(handle, "gyroscope + raw accelerometer + quaternion", mixed);
    Bytes bad = Quaternion(0x40);
    // An unknown type byte is appended after a valid quaternion.
    bad.push_back(5);
    Feed(handle, "quaternion followed by an unknown type byte 5", bad);
    // Shows how the stream behaves on the next feed after the bad byte.
    Feed(handle, "gyroscope after the error", ImuRaw(4, 0x41));

    // The bytes that switch the band's SNC stream on, as the host writes them.
    const ByteBuffer command = get_firmware_command(TOLVA_COMMAND_ENABLE_SNC);
    std::printf("\n\nTOLVA_COMMAND_ENABLE_SNC bytes:");
    for (size_t i = 0; i < command.length; ++i) {
        std::printf(" %02X", command.data[i]);
    }
    // The command bytes are released with the library's own free function.
    free_firmware_buffer(command.data);
    std::printf("\n");

    delete_computation(handle);
    return 0;
}
