/* A plain C program on the library's C interface: it feeds one SNC package,
 * checks the samples and RMS values its callback receives, and asks for the
 * bytes of a band command. It exits with 1 and says why when anything differs.
 *
 * Usage: snc_in_c [writable-folder/]
 */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "compute_bridge.h"

/* The package layout on the wire: a type byte, 54 samples, a time stamp. */
enum { SNC_SAMPLES = 54, SNC_PACKAGE_BYTES = 113, SNC_TYPE = 8 };

static int g_calls;
static int g_timestamp;
static size_t g_count;
static float g_data[SNC_SAMPLES];
static float g_rms[3];

static void OnSnc(int timestamp, const float* data, size_t count, int frequency, float frequencyStd,
                  const float* rms)
{
    (void)frequency;
    (void)frequencyStd;
    ++g_calls;
    g_timestamp = timestamp;
    g_count = count;
    /* Neither array may be kept after the callback returns. */
    memcpy(g_data, data, (count < SNC_SAMPLES ? count : SNC_SAMPLES) * sizeof(float));
    if (rms != NULL) {
        memcpy(g_rms, rms, sizeof g_rms);
    }
}

static int Fail(const char* what)
{
    printf("FAILED: %s\n", what);
    return 1;
}

/* A 16-bit SNC package: the type byte 8, 54 little-endian samples interleaved
 * channel 0, 1, 2, 0, ..., then a 32-bit time stamp. Channel c holds
 * (c + 1) * 4096 throughout, which scales to (c + 1) / 8. */
static void BuildSncPackage(uint8_t* out, uint32_t timestamp)
{
    int k;
    int shift;
    out[0] = SNC_TYPE;
    for (k = 0; k < SNC_SAMPLES; ++k) {
        const int value = (k % 3 + 1) * 4096;
        out[1 + 2 * k] = (uint8_t)(value & 0xFF);
        out[2 + 2 * k] = (uint8_t)((value >> 8) & 0xFF);
    }
    for (shift = 0; shift < 32; shift += 8) {
        out[1 + 2 * SNC_SAMPLES + shift / 8] = (uint8_t)(timestamp >> shift);
    }
}

int main(int argc, char** argv)
{
    /* Folders are prefixes: file names are appended directly. */
    const char* folder = argc > 1 ? argv[1] : "./";
    uint8_t package[SNC_PACKAGE_BYTES];
    ByteBuffer command;
    size_t i;
    ComputationHandle handle = create_computation(0, folder, folder);
    if (handle == NULL) {
        return Fail("create_computation gave no handle");
    }

    set_on_snc_ready(handle, OnSnc);
    if (!is_data_needed(handle, TOLVA_DATA_SNC)) {
        return Fail("SNC is not needed although an SNC callback is set");
    }

    BuildSncPackage(package, 1234);
    /* Notifications need not align with packages: half now, the rest later. */
    handle_data(handle, package, SNC_PACKAGE_BYTES / 2);
    if (g_calls != 0) {
        return Fail("half a package reached the callback");
    }
    handle_data(handle, package + SNC_PACKAGE_BYTES / 2, SNC_PACKAGE_BYTES - SNC_PACKAGE_BYTES / 2);
    if (g_calls != 1 || g_timestamp != 1234 || g_count != SNC_SAMPLES) {
        return Fail("one SNC package with time stamp 1234 and 54 samples expected");
    }
    /* Channel after channel, 18 samples each; the values are exact in binary. */
    for (i = 0; i < SNC_SAMPLES; ++i) {
        if (g_data[i] != (float)(i / 18 + 1) / 8.0f) {
            return Fail("SNC sample differs from (channel + 1) / 8");
        }
    }
    for (i = 0; i < 3; ++i) {
        if (g_rms[i] != (float)(i + 1) / 8.0f) {
            return Fail("RMS of a constant channel differs from its value");
        }
    }

    set_on_snc_ready(handle, NULL);
    if (is_data_needed(handle, TOLVA_DATA_SNC)) {
        return Fail("SNC is still needed after its callback was cleared");
    }
    delete_computation(handle);

    command = get_firmware_command(TOLVA_COMMAND_ENABLE_SNC);
    if (command.data == NULL || command.length != 3 || command.data[0] != 0x07 || command.data[1] != 0x00
        || command.data[2] != 0x01) {
        free_firmware_buffer(command.data);
        return Fail("TOLVA_COMMAND_ENABLE_SNC is not 07 00 01");
    }
    free_firmware_buffer(command.data);

    printf("\nC program: SNC package, RMS and command bytes as expected\n");
    return EXIT_SUCCESS;
}
