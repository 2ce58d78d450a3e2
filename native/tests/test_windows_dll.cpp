// The shipped TolvaSDK.dll, loaded as a host loads it: by file name, each function
// looked up by its exported name. The rest of the suite links the library's objects
// into the test program, so only these tests cross the DLL boundary. Windows only;
// the build copies the DLL beside the test program.
#ifdef _WIN32

#include "CInterfaceRecorder.h"
#include "PayloadBuilders.h"
#include "compute_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

using namespace Tolva::Computation::Testing;

namespace {

std::string Folder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_windows_dll_tests";
        std::filesystem::create_directories(path);
        return path.string() + "\\";
    }();
    return folder;
}

class WindowsDllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = LoadLibraryA("TolvaSDK.dll");
        ASSERT_NE(module, nullptr) << "TolvaSDK.dll did not load, error " << GetLastError();
        // The test program holds the same functions itself; they must come from the DLL.
        ASSERT_NE(module, GetModuleHandleA(nullptr));
        Received().Reset();
    }

    void TearDown() override
    {
        if (module != nullptr) {
            EXPECT_TRUE(FreeLibrary(module));
        }
    }

    template <typename Function>
    Function Export(const char* name)
    {
        const FARPROC address = GetProcAddress(module, name);
        EXPECT_NE(address, nullptr) << name << " is not exported";
        // Through void(*)(), the one function pointer type any other converts from quietly.
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
    }

    ComputationHandle Create()
    {
        return Export<decltype(&create_computation)>("create_computation")(0, Folder().c_str(), Folder().c_str());
    }

    void Delete(ComputationHandle handle) { Export<decltype(&delete_computation)>("delete_computation")(handle); }

    HMODULE module = nullptr;
};

TEST_F(WindowsDllTest, CommandBytesComeFromTheDllAndGoBackToIt)
{
    // An unknown command is one byte 00.
    const ByteBuffer buffer = Export<decltype(&get_firmware_command)>("get_firmware_command")(-1);
    ASSERT_EQ(buffer.length, 1u);
    ASSERT_NE(buffer.data, nullptr);
    EXPECT_EQ(buffer.data[0], 0u);
    Export<decltype(&free_firmware_buffer)>("free_firmware_buffer")(buffer.data);
}

// Six arguments, the last two past the four that Windows x64 passes in registers.
TEST_F(WindowsDllTest, AHandleDeliversAPackageThroughACallback)
{
    const ComputationHandle handle = Create();
    // The SNC rate's first period started inside Create, on the steady clock.
    const auto created = std::chrono::steady_clock::now();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Export<decltype(&get_model_type)>("get_model_type")(handle), 0);
    const auto isDataNeeded = Export<decltype(&is_data_needed)>("is_data_needed");
    const int sncData = 0;
    EXPECT_FALSE(isDataNeeded(handle, sncData));
    Export<decltype(&set_on_snc_ready)>("set_on_snc_ready")(handle, OnSnc);
    EXPECT_TRUE(isDataNeeded(handle, sncData));

    const Snc16Samples samples = Snc16Pattern();
    const Bytes payload = SncPayload16(samples, 0x80000007u, true);
    // Before the period's second is up the rate would be 0, after it 1, and which one
    // the package meets would be up to the machine's speed. Once the second is up, the
    // package ends the period and counts into it: its rate is 1 for certain.
    while (std::chrono::steady_clock::now() - created <= std::chrono::seconds(1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Export<decltype(&handle_data)>("handle_data")(handle, payload.data(), payload.size());

    ASSERT_EQ(Received().snc.size(), 1u);
    const RawDelivery& delivery = Received().snc[0];
    EXPECT_EQ(delivery.timestamp, static_cast<int>(0x80000007u));
    ASSERT_EQ(delivery.data.size(), 54u);
    // Channel after channel: channel 1 starts with sample 0, channel 2 with sample 1.
    EXPECT_EQ(delivery.data[0], samples[0] / 32768.0f);
    EXPECT_EQ(delivery.data[18], samples[1] / 32768.0f);
    EXPECT_EQ(delivery.frequency, 1) << "the one package of the first period";
    EXPECT_EQ(delivery.frequencyStd, 0.0f) << "one period, no spread";
    EXPECT_TRUE(delivery.hasRms);
    Delete(handle);
}

// The recording texts live per thread inside the DLL: a thread that fetched one
// ends while the DLL stays loaded, and the DLL is unloaded while the main thread's
// text still exists. Neither may crash, now or when the program ends.
TEST_F(WindowsDllTest, UnloadsAfterThreadsUsedTheRecordingText)
{
    const ComputationHandle handle = Create();
    ASSERT_NE(handle, nullptr);
    const auto getJsonRecording = Export<decltype(&get_json_recording)>("get_json_recording");
    std::string fromThread;
    std::thread worker([&] { fromThread = getJsonRecording(handle); });
    worker.join();
    EXPECT_EQ(fromThread, "null");
    EXPECT_STREQ(getJsonRecording(handle), "null");
    Delete(handle);
}

} // namespace

#endif
