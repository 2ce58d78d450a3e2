/*
 * Checks which of the nine input data types the computation manager reports as needed after a
 * sequence of steps: setting a model, registering callbacks, enabling flags, calibrating or
 * starting a recording. Each Case lists its steps and the exact set of DataType codes expected to
 * answer true. Every case runs against a ComputationManager directly, and the cases whose steps
 * all have a C export also run through a C handle, so both interfaces must agree. Steps are
 * applied in order, and the expected sets depend on which model was active when a callback was
 * registered.
 */
#include "CInterfaceRecorder.h"
#include "compute_bridge.h"

#include "Computation/ComputationManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

// Built once per process: the directory is created on the first call, and its path is returned
// with a trailing slash. Callers pass it as both folder arguments.
std::string TempFolder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "tolva_data_need_tests";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

// One step of a case, doable through the class and (unless marked) through the C interface.
struct Step {
    // Which operation a step performs. Each kind has a branch in the class Apply, while the C
    // Apply handles only the kinds that ClassOnly lets through.
    enum Kind {
        Model,
        Gesture,
        Pressure,
        Button,
        Navigation,
        Levitap,
        Raw,
        ModelOutputs,
        Weight,
        Calibrate,
        Record,
    } kind;
    // The model number for Model, the data type code 0..4 for Raw, and the recording data type
    // code for Record. The other kinds leave it at 0 and never read it.
    int value = 0;
};

// Shorthands so the case table reads as plain step lists.
Step M(int model) { return {Step::Model, model}; }
const Step GestureCb{Step::Gesture};
const Step PressureCb{Step::Pressure};
const Step ButtonCb{Step::Button};
const Step NavigationFlag{Step::Navigation};
const Step LevitapFlag{Step::Levitap};
const Step ModelOutputsCb{Step::ModelOutputs};
const Step WeightCb{Step::Weight};
const Step CalibrateIndexTap{Step::Calibrate};
Step RawCb(int dataType) { return {Step::Raw, dataType}; }
Step Recording(int code) { return {Step::Record, code}; }

struct Case {
    std::string name;
    std::vector<Step> steps;
    std::set<int> needed; // DataType codes 0..8 answering true
};

// True when any step lacks a C export: model outputs, weight, calibration, or the norm raw
// callback (Raw with value 1). Such cases run only through the class.
bool ClassOnly(const Case& c)
{
    for (const Step& step : c.steps) {
        if (step.kind == Step::ModelOutputs || step.kind == Step::Weight || step.kind == Step::Calibrate ||
            (step.kind == Step::Raw && step.value == 1)) {
            return true;
        }
    }
    return false;
}

// Callbacks are empty lambdas because only their registration affects the data needs. A Raw value
// outside 0..4 registers nothing.
void Apply(ComputationManager& manager, const Step& step)
{
    switch (step.kind) {
    case Step::Model: manager.SetModel(static_cast<ModelType>(step.value)); break;
    case Step::Gesture: manager.SetOnGestureReadyCallBack([](GestureType) {}); break;
    case Step::Pressure: manager.SetOnProportionalReadyCallBack([](float) {}); break;
    case Step::Button: manager.SetOnAirMouseButtonChangedCallback([](unsigned char) {}); break;
    case Step::Navigation: manager.SetNavigationCallbackEnabled(true); break;
    case Step::Levitap: manager.SetEmbeddedLevitapCallbackEnabled(true); break;
    case Step::ModelOutputs: manager.SetOnTensorFlowDataReadyCallBack([](const std::vector<std::vector<float>>&) {}); break;
    case Step::Weight: manager.SetOnWeightReadyCallBack([](float) {}); break;
    case Step::Calibrate: manager.CalibrateGesture(GestureType::IndexTap); break;
    case Step::Record: manager.StartRecording("{}", {static_cast<RecordingDataType>(step.value)}, 0); break;
    case Step::Raw:
        switch (step.value) {
        case 0: manager.SetOnSncPackageReadyCallBack([](SncPackageData&) {}); break;
        case 1: manager.SetImuAccNormPackageReadyCallBack([](ImuNormPackageData&) {}); break;
        case 2: manager.SetImuQuaternionPackageReadyCallBack([](ImuQuaternionPackageData&) {}); break;
        case 3: manager.SetImuGyroPackageReadyCallBack([](ImuRawPackageData&) {}); break;
        case 4: manager.SetImuAccRawPackageReadyCallBack([](ImuRawPackageData&) {}); break;
        }
        break;
    }
}

// Mirrors the class Apply using the C exports and the recorder's callbacks. Kinds without an
// export fall to default and do nothing, which is why ClassOnly filters those cases out.
void Apply(ComputationHandle handle, const Step& step)
{
    switch (step.kind) {
    case Step::Model: set_model_type(handle, step.value); break;
    case Step::Gesture: set_on_gesture_ready(handle, OnGesture); break;
    case Step::Pressure: set_on_pressure_ready(handle, OnPressure); break;
    case Step::Button: set_on_airmouse_button_changed(handle, OnButton); break;
    case Step::Navigation: set_on_navigation_ready(handle, true); break;
    case Step::Levitap: set_on_embedded_levitap_ready(handle, true); break;
    case Step::Record: {
        const int types[] = {step.value};
        // A one-element array with a count of 1, so that single recording type alone decides the
        // need.
        start_recording(handle, "{}", types, 1, 0);
        break;
    }
    case Step::Raw:
        switch (step.value) {
        case 0: set_on_snc_ready(handle, OnSnc); break;
        case 2: set_on_imu_quaternion_ready(handle, OnQuaternion); break;
        case 3: set_on_imu_gyro_ready(handle, OnGyro); break;
        case 4: set_on_imu_acc_ready(handle, OnAcc); break;
        }
        break;
    default: break;
    }
}

// Snc 0, ImuAccNorm 1, ImuQuaternion 2, ImuGyro 3, ImuAccRaw 4, Navigation 5,
// Gesture 6, Pressure 7, EmbeddedLevitap 8. Models: AirMouse 0,
// BasicWithoutQuaternion 1, PressureEvaluation 2, Embedded 3, WeightEvaluation 4.
// Model 0 and 1 algorithms need SNC and norm, model 2 SNC, gyroscope and raw
// accelerometer, model 4 SNC; Embedded keeps the previous model's parts and asks
// no algorithm.
std::vector<Case> Cases()
{
    // Generated cases come first. With no consumer, no model needs anything. The navigation flag
    // needs only code 5 on every model, and a raw callback alone needs exactly its own code.
    std::vector<Case> cases;
    for (int model = 0; model <= 4; ++model) {
        cases.push_back({"NoConsumerModel" + std::to_string(model), {M(model)}, {}});
        cases.push_back({"NavigationModel" + std::to_string(model), {M(model), NavigationFlag}, {5}});
    }
    for (int type = 0; type <= 4; ++type) {
        cases.push_back({"RawCallbackOnly" + std::to_string(type), {RawCb(type)}, {type}});
    }
    // Some expected sets depend on step order. In GestureStaysWithModel0Recogniser, registering
    // under model 0 and then switching to model 1 leaves nothing needed. In
    // GestureRegisteredInEmbeddedLandsOnModel0, SNC and norm are needed once model 0 follows.
    const std::vector<Case> table = {
        {"GestureModel0", {M(0), GestureCb}, {0, 1}},
        {"GestureModel1", {M(1), GestureCb}, {0, 1}},
        {"GestureModel2NeverEnabled", {M(2), GestureCb}, {}},
        {"GestureModel4", {M(4), GestureCb}, {0}},
        {"GestureEmbeddedAfterAirMouse", {M(3), GestureCb}, {6}},
        {"GestureRegisteredInEmbeddedLandsOnModel0", {M(3), GestureCb, M(0)}, {0, 1}},
        {"GestureStaysWithModel0Recogniser", {M(0), GestureCb, M(1)}, {}},
        {"GestureEmbeddedAfterModel4KeepsModel4Parts", {M(0), GestureCb, M(4), M(3)}, {}},
        {"PressureModel0", {M(0), PressureCb}, {0, 1}},
        {"PressureModel1", {M(1), PressureCb}, {0, 1}},
        {"PressureModel2NeverEnabled", {M(2), PressureCb}, {}},
        {"PressureModel4", {M(4), PressureCb}, {0}},
        {"PressureEmbedded", {M(3), PressureCb}, {7}},
        {"ButtonModel0", {M(0), ButtonCb}, {0, 1}},
        {"ButtonModel1", {M(1), ButtonCb}, {0, 1}},
        {"ButtonModel2", {M(2), ButtonCb}, {0, 3, 4}},
        {"ButtonModel4", {M(4), ButtonCb}, {0}},
        {"ButtonEmbeddedReachesModel0RecogniserThroughItsClicker", {M(3), ButtonCb}, {6}},
        {"ButtonStaysWithModel0Clicker", {M(0), ButtonCb, M(1)}, {}},
        {"ButtonBackOnModel0", {M(0), ButtonCb, M(1), M(0)}, {0, 1}},
        {"ButtonAgainAfterSwitchReachesTheNewClicker", {M(0), ButtonCb, M(2), ButtonCb}, {0, 3, 4}},
        // Model 4's recogniser reports to model 1's clicker, so that clicker's button enables it.
        {"ButtonOnModel1ClickerEnablesModel4Recogniser", {M(1), ButtonCb, M(4)}, {0}},
        {"ButtonOnModel1ClickerEmbeddedAfterModel4", {M(1), ButtonCb, M(4), M(3)}, {6}},
        {"ModelOutputsModel0", {M(0), ModelOutputsCb}, {0, 1}},
        {"ModelOutputsModel2", {M(2), ModelOutputsCb}, {0, 3, 4}},
        {"ModelOutputsEmbedded", {M(3), ModelOutputsCb}, {}},
        {"WeightModel4", {M(4), WeightCb}, {0}},
        {"WeightModel0", {M(0), WeightCb}, {0, 1}},
        {"LevitapEmbedded", {M(3), LevitapFlag}, {8}},
        {"LevitapModel0AsksTheAlgorithm", {M(0), LevitapFlag}, {0, 1}},
        {"NavigationWithGesture", {M(0), GestureCb, NavigationFlag}, {0, 1, 5}},
        {"CalibratingModel1", {M(1), CalibrateIndexTap}, {0, 1}},
        {"CalibratingModel2", {M(2), CalibrateIndexTap}, {}},
        {"CalibratingEmbeddedUsesModel0Recogniser", {M(3), CalibrateIndexTap}, {6}},
        {"RecordingSnc", {Recording(3)}, {0}},
        {"RecordingSncAppTime", {Recording(1)}, {0}},
        {"RecordingAccelerometer", {Recording(12)}, {4}},
        {"RecordingGyroscope", {Recording(20)}, {3}},
        {"RecordingPressure", {Recording(31)}, {7}},
        {"RecordingFsrNeedsNothing", {Recording(28)}, {}},
    };
    // Appended after the generated cases. Names must stay unique across both lists because they
    // become the test names.
    cases.insert(cases.end(), table.begin(), table.end());
    return cases;
}

std::vector<Case> CInterfaceCases()
{
    std::vector<Case> cases;
    for (const Case& c : Cases()) {
        if (!ClassOnly(c)) {
            cases.push_back(c);
        }
    }
    return cases;
}

// Two fixtures, so each suite gets its own parameter list under the shared Consumers prefix.
class DataNeedTest : public ::testing::TestWithParam<Case> {};
class CInterfaceDataNeedTest : public ::testing::TestWithParam<Case> {};

TEST_P(DataNeedTest, ThroughTheManager)
{
    auto logger = std::make_shared<Logger>("test", Logger::Error);
    logger->SetSink([](const std::string&) {});
    // A manager with a silenced logger.
    ComputationManager manager(0, TempFolder(), TempFolder(), logger, std::make_shared<Configuration>(logger));
    for (const Step& step : GetParam().steps) {
        Apply(manager, step);
    }
    // Each of the nine codes is checked in both directions, so a need reported beyond the expected
    // set fails just as a missing one does.
    for (int type = 0; type <= 8; ++type) {
        EXPECT_EQ(manager.IsDataNeeded(static_cast<DataType>(type)), GetParam().needed.count(type) == 1)
            << "DataType " << type;
    }
}

TEST_P(CInterfaceDataNeedTest, ThroughTheCInterface)
{
    // A fresh handle per case, deleted at the end so no registration carries into the next case.
    ComputationHandle handle = create_computation(0, TempFolder().c_str(), TempFolder().c_str());
    ASSERT_NE(handle, nullptr);
    for (const Step& step : GetParam().steps) {
        Apply(handle, step);
    }
    for (int type = 0; type <= 8; ++type) {
        EXPECT_EQ(is_data_needed(handle, type), GetParam().needed.count(type) == 1) << "DataType " << type;
    }
    delete_computation(handle);
}

// Test names come from the Case names, so GoogleTest requires each to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Consumers, DataNeedTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });
// The cases whose steps all have an export (no model-output, weight, calibration or norm callback).
INSTANTIATE_TEST_SUITE_P(Consumers, CInterfaceDataNeedTest, ::testing::ValuesIn(CInterfaceCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Passing nullptr or false removes a consumer. A data type stays needed while any of its consumers
// remains.
TEST(DataNeed, ClearingTheLastConsumerEndsTheNeed)
{
    ComputationHandle handle = create_computation(0, TempFolder().c_str(), TempFolder().c_str());
    set_on_imu_gyro_ready(handle, OnGyro);
    EXPECT_TRUE(is_data_needed(handle, 3));
    set_on_imu_gyro_ready(handle, nullptr);
    EXPECT_FALSE(is_data_needed(handle, 3));

    set_on_gesture_ready(handle, OnGesture);
    set_on_pressure_ready(handle, OnPressure);
    EXPECT_TRUE(is_data_needed(handle, 0));
    set_on_gesture_ready(handle, nullptr);
    EXPECT_TRUE(is_data_needed(handle, 0)) << "pressure still needs the windows";
    set_on_pressure_ready(handle, nullptr);
    EXPECT_FALSE(is_data_needed(handle, 0));

    set_on_navigation_ready(handle, true);
    EXPECT_TRUE(is_data_needed(handle, 5));
    set_on_navigation_ready(handle, false);
    EXPECT_FALSE(is_data_needed(handle, 5));
    delete_computation(handle);
}

} // namespace
