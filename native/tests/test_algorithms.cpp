/*
 * Tests the algorithm classes through their public and protected members. It covers the defaults
 * that an Algorithm inherits, the processed-sensors stage behind BasicAlgorithemWithoutQuaternion
 * and a variant built with other parameters, and EmbeddedAlgorithem. The window helpers give every
 * SNC and norm sample a value that shows where it came from. ExpectedFeatures runs its own
 * ScatteringTransform, so Update's first input is checked against a separate computation. Each
 * test gives its algorithm a logger that collects lines into a local vector, so tests can assert
 * on what Init logs.
 */
#include "Computation/Algorithems/BasicAlgorithemWithoutQuaternion.h"
#include "Computation/Algorithems/EmbeddedAlgorithem.h"
#include "ScatteringTransform/ScatteringTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tolva::Computation;

namespace {

std::shared_ptr<Logger> CollectingLogger(std::vector<std::string>& texts)
{
    // The sink holds a reference to `texts`, so the vector must outlive the logger; every test
    // declares it before the algorithm.
    auto logger = std::make_shared<Logger>("test", Logger::Error);
    logger->SetSink([&texts](const std::string& text) { texts.push_back(text); });
    return logger;
}

// Reaches the protected helpers and writes model outputs, which no model fills.
class TestableAlgorithm : public BasicAlgorithemWithoutQuaternion {
public:
    using BasicAlgorithemWithoutQuaternion::BasicAlgorithemWithoutQuaternion;
    using BasicAlgorithm::FlatImuRawValues;
    using BasicAlgorithm::FlatSncValues;
    using ProcessedSensorsAlgorithem::GetTensorFlowInputDims;
    using ProcessedSensorsAlgorithem::GetTensorFlowOutputString;

    // Replacing the outputs lets the proportional-output tests pick exact values without running a
    // model.
    void SetOutputs(std::vector<std::vector<float>> outputs) { m_outputs = std::move(outputs); }
};

// The processed-sensors stage with other windows, skip and margin than the one the
// pipeline uses.
class OtherProcessedSensors : public ProcessedSensorsAlgorithem {
public:
    // These parameters give the test a different resized quaternion count (19) and norm input
    // length (22) from the pipeline's 31 and 64.
    explicit OtherProcessedSensors(std::shared_ptr<Logger> logger)
        : ProcessedSensorsAlgorithem("prefix/other.tflite", 16, 3, 10, 0, 0, 1, 2, 1, 0, std::move(logger))
    {
    }
    std::string GetModelVersion() const override { return "Other"; }
    using ProcessedSensorsAlgorithem::GetTensorFlowInputDims;
};

// An algorithm that keeps every default of the interface.
class MinimalAlgorithm : public Algorithm {
public:
    // The logger is null, so only the members shown here may run; the window-length getters it
    // does not override are what the test inspects.
    MinimalAlgorithm() : Algorithm(nullptr) {}
    void Init() override {}
    std::string GetModelVersion() const override { return "Minimal"; }
    float GetTensorFlowProportionalOutput(bool) const override { return 0.0f; }
    bool IsDataNeeded(DataType) const override { return false; }
    unsigned GetNumOfSncPackagesInWindow() const override { return 5; }
    const std::vector<std::vector<float>>& GetTensorFlowInputs() const override { return m_buffers; }
    const std::vector<std::vector<float>>& GetTensorFlowOutputs() const override { return m_buffers; }
    std::vector<std::vector<float>> m_buffers;
};

// `samplesPerChannel` samples per channel and package; sample s of channel c in
// package p is 1000 c + 100 p + s, so its origin can be read off its value.
std::vector<SncPackageData> SncWindow(size_t packages, size_t samplesPerChannel)
{
    std::vector<SncPackageData> window(packages);
    for (size_t p = 0; p < packages; ++p) {
        for (size_t c = 0; c < 3; ++c) {
            for (size_t s = 0; s < samplesPerChannel; ++s) {
                // For example SncWindow(2, 2) gives channel 1 of package 1 the samples 1100 and
                // 1101.
                window[p].channels[c].push_back(static_cast<float>(1000 * c + 100 * p + s));
            }
        }
    }
    return window;
}

std::vector<ImuNormPackageData> NormWindow(size_t packages, float offset = 0.0f)
{
    std::vector<ImuNormPackageData> window(packages);
    for (size_t p = 0; p < packages; ++p) {
        // Cleared first so that each package holds exactly the eight pattern values. The windows
        // then read offset, offset + 1, ... in package order, and eight packages match Iota(64,
        // offset).
        window[p].values.clear();
        for (size_t v = 0; v < 8; ++v) {
            window[p].values.push_back(offset + static_cast<float>(p * 8 + v));
        }
    }
    return window;
}

// The features the window should give: each channel's first 288 samples through a
// transform of its own, channel 1 first.
std::vector<float> ExpectedFeatures(const std::vector<SncPackageData>& snc)
{
    std::vector<float> expected;
    for (size_t c = 0; c < 3; ++c) {
        std::vector<float> channel;
        for (const SncPackageData& package : snc) {
            channel.insert(channel.end(), package.channels[c].begin(), package.channels[c].end());
        }
        // A window of 16 packages of 18 samples fills exactly 288 per channel. A longer one keeps
        // its oldest 288 samples and a shorter one keeps all of them. Three channels of 250
        // features give the 750 values of the first input.
        channel.resize(std::min<size_t>(channel.size(), 288));
        std::vector<float> features(250);
        ScatteringTransform().Run(channel, features);
        expected.insert(expected.end(), features.begin(), features.end());
    }
    return expected;
}

std::vector<float> Iota(size_t count, float first)
{
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = first + static_cast<float>(i);
    }
    return values;
}

TEST(AlgorithmInterface, InitLogsTheModelFileAndSizesTheBuffersFromTheShapes)
{
    struct Case {
        std::string prefix;
        std::string line;
    };
    // The prefix is joined to the model file name with no separator added, so "models" without a
    // slash runs straight into the name.
    const Case cases[] = {
        {"models/", "InitTensorFlowLight models/BasicHandInterfaceRecognition.tflite"},
        {"models", "InitTensorFlowLight modelsBasicHandInterfaceRecognition.tflite"},
        {"", "InitTensorFlowLight BasicHandInterfaceRecognition.tflite"},
    };
    for (const Case& test : cases) {
        std::vector<std::string> texts;
        TestableAlgorithm algorithm(test.prefix, CollectingLogger(texts));
        EXPECT_TRUE(algorithm.GetTensorFlowInputs().empty()) << "buffers start empty";
        EXPECT_TRUE(algorithm.GetTensorFlowOutputs().empty());
        EXPECT_TRUE(texts.empty()) << "construction logs nothing";
        algorithm.Init();
        EXPECT_EQ(texts, std::vector<std::string>{test.line});
        // Init makes one empty input per input shape and nine empty outputs. The inputs are filled
        // only by Update.
        EXPECT_EQ(algorithm.GetTensorFlowInputs().size(), algorithm.GetTensorFlowInputDims().size());
        for (const std::vector<float>& input : algorithm.GetTensorFlowInputs()) {
            EXPECT_TRUE(input.empty()) << "inputs stay empty until the first update";
        }
        EXPECT_EQ(algorithm.GetTensorFlowOutputs(), std::vector<std::vector<float>>(9));
    }
}

TEST(AlgorithmInterface, EvaluationHooksChangeNothing)
{
    std::vector<std::string> texts;
    TestableAlgorithm algorithm("", CollectingLogger(texts));
    algorithm.Init();
    algorithm.Update(SncWindow(16, 18), NormWindow(8));
    // The copy keeps a snapshot, so the later comparison catches any change that the hooks make to
    // the inputs.
    const std::vector<std::vector<float>> inputs = algorithm.GetTensorFlowInputs();
    algorithm.ComputeTensorFlow();
    std::vector<std::vector<float>> outputs = {{1.0f, 2.0f}, {}};
    algorithm.RunTensorFlowLight(inputs, outputs);
    EXPECT_EQ(outputs, (std::vector<std::vector<float>>{{1.0f, 2.0f}, {}}));
    EXPECT_EQ(algorithm.GetTensorFlowInputs(), inputs);
    EXPECT_EQ(algorithm.GetTensorFlowOutputs(), std::vector<std::vector<float>>(9))
        << "no update fills an output";
}

TEST(AlgorithmInterface, WindowLengthsDefaultToZero)
{
    MinimalAlgorithm minimal;
    // 5 comes from the override; the four other counts are the interface defaults.
    EXPECT_EQ(minimal.GetNumOfSncPackagesInWindow(), 5u);
    EXPECT_EQ(minimal.GetNumOfImuAccNormPackagesInWindow(), 0u);
    EXPECT_EQ(minimal.GetNumOfImuQuaternionPackagesInWindow(), 0u);
    EXPECT_EQ(minimal.GetNumOfImuAccRawPackagesInWindow(), 0u);
    EXPECT_EQ(minimal.GetNumOfImuGyroPackagesInWindow(), 0u);

    // The updates an algorithm does not override do nothing.
    minimal.m_buffers = {{3.0f}};
    // A deque passed to the value update must also come back unchanged.
    std::deque<float> values{1.0f};
    minimal.Update(SncWindow(1, 18));
    minimal.Update(std::vector<ImuRawPackageData>{});
    minimal.Update(values);
    minimal.Update(SncWindow(1, 18), NormWindow(1));
    minimal.Update(SncWindow(1, 18), std::vector<ImuRawPackageData>{});
    minimal.Update(SncWindow(1, 18), std::vector<ImuRawPackageData>{}, std::vector<ImuRawPackageData>{});
    EXPECT_EQ(minimal.m_buffers, (std::vector<std::vector<float>>{{3.0f}}));
    EXPECT_EQ(values, std::deque<float>{1.0f});
}

TEST(AlgorithmInterface, PrintBufferWritesEachBufferWithItsIndexAndSize)
{
    std::vector<std::string> texts;
    TestableAlgorithm algorithm("", CollectingLogger(texts));
    const auto path = std::filesystem::temp_directory_path() / "tolva_print_buffer.txt";
    {
        // The inner scope closes the stream so the file is flushed before it is read back.
        std::ofstream out(path);
        algorithm.PrintBuffer({{1.5f, -2.0f, 0.25f}, {}, {7.0f}}, out);
    }
    std::string text;
    {
        // Closed before the removal: Windows refuses to remove an open file.
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Each buffer starts with a newline, its index and its size. Each value is followed by a comma
    // in the default stream format, so -2.0 prints as -2 and an empty buffer prints only its
    // header.
    EXPECT_EQ(text, "\n Snc:0, size:3\n1.5,-2,0.25,\n Snc:1, size:0\n\n Snc:2, size:1\n7,");
    std::filesystem::remove(path);
}

TEST(AlgorithmInterface, FlatteningAppendsPerChannelAndPerAxisInPackageOrder)
{
    std::vector<std::string> texts;
    TestableAlgorithm algorithm("", CollectingLogger(texts));

    std::vector<std::vector<float>> channels = {{-1.0f}, {}, {}};
    // SncWindow(2, 2) adds 0, 1, 100 and 101 to channel 0 after the -1 already there.
    algorithm.FlatSncValues(SncWindow(2, 2), channels);
    EXPECT_EQ(channels, (std::vector<std::vector<float>>{
                            {-1.0f, 0.0f, 1.0f, 100.0f, 101.0f},
                            {1000.0f, 1001.0f, 1100.0f, 1101.0f},
                            {2000.0f, 2001.0f, 2100.0f, 2101.0f},
                        }))
        << "earlier contents stay in front";

    std::vector<ImuRawPackageData> raw(2, ImuRawPackageData(PackageType::ImuAccRaw, 0.0f));
    for (size_t p = 0; p < raw.size(); ++p) {
        for (size_t s = 0; s < 8; ++s) {
            for (size_t axis = 0; axis < 3; ++axis) {
                // The axis sits in the hundreds, the package in the tens and the sample in the
                // ones, so one flattened axis must read package 0's eight samples, then package
                // 1's.
                raw[p].samples[s][axis] = static_cast<float>(100 * axis + 10 * p + s);
            }
        }
    }
    std::vector<std::vector<float>> axes(3);
    algorithm.FlatImuRawValues(raw, axes);
    for (size_t axis = 0; axis < 3; ++axis) {
        std::vector<float> expected;
        for (size_t p = 0; p < 2; ++p) {
            for (size_t s = 0; s < 8; ++s) {
                expected.push_back(static_cast<float>(100 * axis + 10 * p + s));
            }
        }
        EXPECT_EQ(axes[axis], expected) << "axis " << axis;
    }
}

TEST(ProcessedSensors, BasicAlgorithmValues)
{
    std::vector<std::string> texts;
    TestableAlgorithm algorithm("", CollectingLogger(texts));
    algorithm.Init();
    EXPECT_EQ(algorithm.GetModelVersion(), "BasicAlgorithemWithoutQuaternion");
    EXPECT_EQ(algorithm.GetNumOfSncPackagesInWindow(), 16u);
    EXPECT_EQ(algorithm.GetNumOfImuAccNormPackagesInWindow(), 8u);
    EXPECT_EQ(algorithm.GetNumOfImuQuaternionPackagesInWindow(), 16u);
    EXPECT_EQ(algorithm.GetNumOfImuAccRawPackagesInWindow(), 0u);
    EXPECT_EQ(algorithm.GetNumOfImuGyroPackagesInWindow(), 0u);
    // (4 x 16 + 1 - 3) / 2 resized quaternion samples of three values each.
    EXPECT_EQ(algorithm.GetNumOfSamplesImuQuaternionResized(), 31u);
    // 750 is three channels of 250 features, 64 is eight norm packages of eight values, and 93 is
    // 31 resized quaternion samples of three values.
    EXPECT_EQ(algorithm.GetTensorFlowInputDims(), (std::vector<std::vector<int>>{{1, 750}, {1, 64}, {1, 93}}));
}

TEST(ProcessedSensors, TheResizedQuaternionCountAndTheNormInputFollowWindowSkipAndMargin)
{
    std::vector<std::string> texts;
    OtherProcessedSensors algorithm(CollectingLogger(texts));
    EXPECT_EQ(algorithm.GetNumOfSamplesImuQuaternionResized(), 0u) << "0 until Init";
    algorithm.Init();
    EXPECT_EQ(texts, std::vector<std::string>{"InitTensorFlowLight prefix/other.tflite"});
    // (4 x 10 + 1 - (1 + 2)) / 2 = 19; 8 x 3 - 2 norm values.
    EXPECT_EQ(algorithm.GetNumOfSamplesImuQuaternionResized(), 19u);
    // 57 is 19 resized samples of three values.
    EXPECT_EQ(algorithm.GetTensorFlowInputDims(), (std::vector<std::vector<int>>{{1, 750}, {1, 22}, {1, 57}}));

    algorithm.Update(SncWindow(16, 18), NormWindow(3));
    const auto& inputs = algorithm.GetTensorFlowInputs();
    ASSERT_EQ(inputs.size(), 3u);
    // Three norm packages hold 0..23; skipping two leaves the 22 values 2..23.
    EXPECT_EQ(inputs[1], Iota(22, 2.0f)) << "the first two norm values are skipped";
    EXPECT_EQ(inputs[2], std::vector<float>(57, 0.0f));

    // An empty norm window must give an empty norm input rather than stale or padded values.
    algorithm.Update(SncWindow(16, 18), NormWindow(0));
    EXPECT_TRUE(algorithm.GetTensorFlowInputs()[1].empty()) << "a window shorter than the skip gives no values";
}

TEST(ProcessedSensors, UpdateFillsTheThreeInputsAndASecondUpdateReplacesThem)
{
    std::vector<std::string> texts;
    TestableAlgorithm algorithm("", CollectingLogger(texts));
    algorithm.Init();

    // Two passes with different offsets check that the second Update replaces all three inputs
    // rather than appending to them. The sine keeps the samples bounded and makes the two passes
    // differ.
    for (float offset : {0.0f, 500.0f}) {
        std::vector<SncPackageData> snc = SncWindow(16, 18);
        for (SncPackageData& package : snc) {
            for (auto& channel : package.channels) {
                for (float& sample : channel) {
                    sample = std::sin(sample + offset);
                }
            }
        }
        const std::vector<float> expected = ExpectedFeatures(snc);
        algorithm.Update(std::move(snc), NormWindow(8, offset));
        const auto& inputs = algorithm.GetTensorFlowInputs();
        ASSERT_EQ(inputs.size(), 3u);
        EXPECT_EQ(inputs[0], expected) << "channel 1, 2 and 3 features in turn, offset " << offset;
        EXPECT_EQ(inputs[1], Iota(64, offset)) << "norm values in package order";
        // The quaternion input is 93 zeros because this algorithm takes no quaternion data.
        EXPECT_EQ(inputs[2], std::vector<float>(93, 0.0f));
    }
}

TEST(ProcessedSensors, A24BitWindowUsesItsOldest288SamplesPerChannel)
{
    std::vector<std::string> texts;
    TestableAlgorithm algorithm("", CollectingLogger(texts));
    algorithm.Init();
    std::vector<SncPackageData> snc = SncWindow(16, 27);
    // 16 packages of 27 samples give 432 samples per channel, so 144 must be dropped from the end.
    ASSERT_EQ(snc.size() * snc[0].channels[0].size(), 432u);
    const std::vector<float> expected = ExpectedFeatures(snc);
    algorithm.Update(std::move(snc), NormWindow(8));
    EXPECT_EQ(algorithm.GetTensorFlowInputs()[0], expected);
}

TEST(ProcessedSensors, OutputNamesByIndex)
{
    std::vector<std::string> texts;
    TestableAlgorithm algorithm("", CollectingLogger(texts));
    const char* const names[] = {"EmbeddingLeft", "EmbeddingRight", "LogitsLeft",   "LogitsRight", "Confidence",
                                 "Localization",  "Segmentation",   "Proportional", "Twist"};
    for (unsigned index = 0; index < 9; ++index) {
        EXPECT_EQ(algorithm.GetTensorFlowOutputString(index), names[index]) << "index " << index;
    }
    // Every index past eight, up to values near the unsigned maximum, falls back to the same text.
    for (unsigned index : {9u, 10u, 4000000000u}) {
        EXPECT_EQ(algorithm.GetTensorFlowOutputString(index), "Wrong index") << "index " << index;
    }
}

TEST(ProcessedSensors, DataNeeds)
{
    std::vector<std::string> texts;
    TestableAlgorithm basic("", CollectingLogger(texts));
    OtherProcessedSensors processed(CollectingLogger(texts));
    // Codes 0 to 8 are tried. The basic algorithm needs only SNC and accelerometer norm data, even
    // though it reports a quaternion window of 16; the other parameter set also needs quaternions.
    for (int code = 0; code <= 8; ++code) {
        const auto type = static_cast<DataType>(code);
        const bool sncOrNorm = type == DataType::Snc || type == DataType::ImuAccNorm;
        EXPECT_EQ(basic.IsDataNeeded(type), sncOrNorm) << "data type " << code;
        EXPECT_EQ(processed.IsDataNeeded(type), sncOrNorm || type == DataType::ImuQuaternion) << "data type " << code;
    }
}

TEST(ProcessedSensors, ProportionalOutputReadsOutputsSevenAndEightAndTakesMissingValuesAsZero)
{
    std::vector<std::string> texts;
    TestableAlgorithm algorithm("", CollectingLogger(texts));
    EXPECT_EQ(algorithm.GetTensorFlowProportionalOutput(false), 0.0f) << "before Init: no outputs at all";
    algorithm.Init();
    struct Case {
        std::vector<float> proportional;
        std::vector<float> twist;
        float plain;
        float suppressed;
    };
    // The plain value is the first value of output 7, or 0 when that output is empty. With a twist
    // value the suppressed result is scaled by 1 - twist: 0.8 x (1 - 0.25) = 0.6, and a twist of 1
    // gives 0.
    const Case cases[] = {
        {{}, {}, 0.0f, 0.0f},
        {{0.8f, 0.1f}, {0.25f}, 0.8f, 0.8f * 0.75f},
        {{0.8f}, {}, 0.8f, 0.8f},
        {{}, {0.5f}, 0.0f, 0.0f},
        {{0.4f}, {1.0f}, 0.4f, 0.0f},
    };
    for (const Case& test : cases) {
        std::vector<std::vector<float>> outputs(9);
        outputs[7] = test.proportional;
        outputs[8] = test.twist;
        algorithm.SetOutputs(outputs);
        const float plain = algorithm.GetTensorFlowProportionalOutput(false);
        const float suppressed = algorithm.GetTensorFlowProportionalOutput(true);
        EXPECT_FLOAT_EQ(plain, test.plain) << "proportional values " << test.proportional.size();
        EXPECT_FLOAT_EQ(suppressed, test.suppressed) << "twist values " << test.twist.size();
        EXPECT_FALSE(std::isnan(plain) || std::isnan(suppressed));
    }
    // Fewer than nine outputs yields 0 instead of reading past the end.
    algorithm.SetOutputs({{1.0f}});
    EXPECT_EQ(algorithm.GetTensorFlowProportionalOutput(true), 0.0f) << "fewer than nine outputs";
}

TEST(EmbeddedAlgorithem, TakesNoWindowAndNeedsNothing)
{
    std::vector<std::string> texts;
    EmbeddedAlgorithem algorithm(CollectingLogger(texts));
    algorithm.Init();
    // Init logs no model file here, unlike the processed-sensors stage.
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(algorithm.GetModelVersion(), "EmbeddedAlgorithem");
    EXPECT_EQ(algorithm.GetTensorFlowProportionalOutput(true), 0.0f);
    EXPECT_EQ(algorithm.GetNumOfSncPackagesInWindow(), 0u);
    EXPECT_EQ(algorithm.GetNumOfImuAccNormPackagesInWindow(), 0u);
    EXPECT_EQ(algorithm.GetNumOfImuQuaternionPackagesInWindow(), 0u);
    for (int code = 0; code <= 8; ++code) {
        EXPECT_FALSE(algorithm.IsDataNeeded(static_cast<DataType>(code))) << "data type " << code;
    }
    // Update takes a full window yet leaves both buffers empty.
    algorithm.Update(SncWindow(16, 18), NormWindow(8));
    EXPECT_TRUE(algorithm.GetTensorFlowInputs().empty());
    EXPECT_TRUE(algorithm.GetTensorFlowOutputs().empty());
}

} // namespace
