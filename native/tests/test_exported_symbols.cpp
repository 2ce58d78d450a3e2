// The shared library exports the functions of its C interface and nothing else.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

#if defined(__linux__) && defined(TOLVA_SDK_LIBRARY)

// The names of the symbols the library defines in its dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& library, std::string& listing)
{
    std::set<std::string> names;
    FILE* pipe = popen(("nm -D --defined-only '" + library + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return names;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        listing += line;
        std::istringstream fields(line);
        std::string address;
        std::string type;
        std::string name;
        if (fields >> address >> type >> name) {
            names.insert(name);
        }
    }
    pclose(pipe);
    return names;
}

TEST(ExportedSymbols, ExactlyTheTwentySevenFunctionsOfTheCInterface)
{
    const std::set<std::string> expected = {
        "create_computation", "delete_computation", "handle_data",
        "set_model_type", "get_model_type", "is_data_needed",
        "set_on_snc_ready", "set_on_imu_acc_ready", "set_on_imu_gyro_ready",
        "set_on_imu_quaternion_ready", "set_on_pressure_ready", "set_on_gesture_ready",
        "set_on_airmouse_button_changed", "set_on_navigation_ready", "set_on_embedded_levitap_ready",
        "enable_recording", "disable_recording", "is_recording_enabled",
        "start_recording", "stop_recording", "record_pressure",
        "record_event", "get_json_recording", "fill_json_buffer",
        "free_shared_buffer", "get_firmware_command", "free_firmware_buffer",
    };
    ASSERT_EQ(expected.size(), 27u);
    std::string listing;
    const std::set<std::string> exported = DefinedDynamicSymbols(TOLVA_SDK_LIBRARY, listing);
    EXPECT_EQ(exported, expected) << "nm -D --defined-only " << TOLVA_SDK_LIBRARY << ":\n" << listing;
}

#else

TEST(ExportedSymbols, ExactlyTheTwentySevenFunctionsOfTheCInterface)
{
    GTEST_SKIP() << "the export list is checked on Linux";
}

#endif

} // namespace
