/*
 * Exercises Calibration, a store that keeps a GestureCalibration for each model and hand. Each
 * GestureCalibration holds a list of six-float embeddings per gesture, a required sample count, a
 * readiness flag, a grade and an enabled flag. The fixture routes both callbacks into vectors, so
 * tests can check what the host hears and in which order: the changed callback fires on additions
 * and deletions, and the serialized document follows whenever the calibration is ready.
 * CalibrateGesture selects the gesture that AddGestureEmbedding and DeleteLastGestureEmbedding act
 * on. Serialize writes a JSON document in a fixed, byte-exact form, and Parse replaces the whole
 * store from such a document, including under failing allocations.
 */
#include "Computation/Calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "Computation/JsonText.h"
#include "RecogniserTestParts.h"

using namespace Tolva::Computation;
using namespace Tolva::Computation::Testing;

namespace {

// The three gestures whose counts decide readiness; MakeReady and the round trip iterate over
// them.
const GestureType kCalibrated[] = {GestureType::MiddleTap, GestureType::IndexTap, GestureType::Thumb};

// Six values, the length every stored embedding keeps. Add puts the gesture's enum value first and
// the addition index in the rest, so each stored embedding can be told apart.
Eigen::VectorXf Embedding(float first, float rest = 0.0f)
{
    Eigen::VectorXf embedding = Eigen::VectorXf::Constant(6, rest);
    embedding[0] = first;
    return embedding;
}

// Copies the float's bits so that comparisons tell -0.0 from 0.0 and match exact representations,
// which float equality cannot do.
std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The document of an untouched store, typed out from the format's rules: keys in
// byte order, ", " and ": " separators, -0.3f printed with 17 digits.
std::string DefaultDocument()
{
    // A grade of 0 is printed as 0, and each model holds a Left and a Right hand with empty
    // embeddings.
    const std::string hand = R"({"Embeddings": {}, "Grade": 0})";
    const std::string model = R"({"Left": )" + hand + R"(, "Right": )" + hand + "}";
    // Four model keys for five models, sorted as bytes: AirMouse, BasicWithoutQuaternion, None,
    // PressureEvaluation.
    return R"({"Gestures": {"AirMouse": )" + model + R"(, "BasicWithoutQuaternion": )" + model + R"(, "None": )" +
           model + R"(, "PressureEvaluation": )" + model +
           R"(}, "Pressure": {"Bias": -0.30000001192092896, "Scale": 2.5}})";
}

class CalibrationStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The changed callback records four things: the gesture, the address of the parameters (to
        // prove no copy is passed), a copy for reading after the call, and its place in the order
        // heard.
        calibration.m_onCalibrationChangedCallBack = [this](GestureType gesture,
                                                            const CalibrationWindowParameters& parameters) {
            changed.push_back(gesture);
            changedParameters.push_back(&parameters);
            lastParameters = parameters;
            heard.push_back("changed");
        };
        calibration.m_onCalibrationFinishedCallBack = [this](const std::string& text) {
            finished.push_back(text);
            heard.push_back("finished");
        };
    }

    // `count` embeddings of `gesture` into the current calibration.
    void Add(GestureType gesture, int count, const CalibrationWindowParameters& parameters = {})
    {
        // Selects the gesture first so that every embedding goes under it.
        calibration.CalibrateGesture(gesture);
        for (int i = 0; i < count; ++i) {
            calibration.AddGestureEmbedding(Embedding(static_cast<float>(gesture), static_cast<float>(i)), parameters);
        }
    }

    // The default of 15 each matches the required count of a new calibration, so the calibration
    // becomes ready on the last addition.
    void MakeReady(int perGesture = 15)
    {
        for (GestureType gesture : kCalibrated) {
            Add(gesture, perGesture);
        }
    }

    std::string Document()
    {
        // Serialize appends, so starting from an empty string yields the document alone.
        std::string text;
        calibration.Serialize(text);
        return text;
    }

    std::size_t Count(GestureType gesture)
    {
        return calibration.GetCurrentGestureCalibration().m_gestureEmbeddings[gesture].size();
    }

    std::vector<std::string> texts;
    // Collects log text at Info level. It is declared before calibration because that member takes
    // it at construction.
    std::shared_ptr<Logger> logger = CollectingLogger(&texts, Logger::Info);
    Calibration calibration{logger};
    std::vector<GestureType> changed;
    // These addresses are only compared, never read through after the callback returns.
    std::vector<const CalibrationWindowParameters*> changedParameters;
    // A copy of the latest parameters, so a test can check their fields after the call.
    CalibrationWindowParameters lastParameters;
    std::vector<std::string> finished;
    // Both callbacks in the order the host hears them.
    std::vector<std::string> heard;
};

TEST_F(CalibrationStore, ANewStoreHoldsTenUntouchedCalibrations)
{
    // Five models with two hands each make the ten calibrations.
    ASSERT_EQ(calibration.m_gestureCalibrations.size(), 5u);
    for (int model = 0; model <= 4; ++model) {
        const auto& hands = calibration.m_gestureCalibrations.at(static_cast<ModelType>(model));
        ASSERT_EQ(hands.size(), 2u) << "model " << model;
        for (const auto& [hand, gesture] : hands) {
            EXPECT_EQ(gesture.m_initialNumOfSamples, 15);
            EXPECT_EQ(gesture.m_requiredNumOfSamples, 15);
            EXPECT_FALSE(gesture.m_isReady);
            EXPECT_TRUE(gesture.m_gestureEmbeddings.empty());
            EXPECT_EQ(gesture.m_grade, 0.0f);
            EXPECT_FALSE(gesture.m_isEnabled);
        }
    }
    EXPECT_EQ(calibration.m_currentGesture, GestureType::None);
    EXPECT_EQ(calibration.m_pressureScale, 2.5f);
    EXPECT_EQ(calibration.m_pressureBias, -0.3f);
    EXPECT_FALSE(calibration.m_isPressureCalibrationEnabled);
}

TEST_F(CalibrationStore, TheDefaultDocumentByteForByteAndItsLogLine)
{
    // The text already in the string shows that Serialize appends rather than replaces.
    std::string out = "already here ";
    calibration.Serialize(out);
    EXPECT_EQ(out, "already here " + DefaultDocument()) << "the text is appended";
    // The logger receives out whole, prefix included.
    EXPECT_EQ(texts, std::vector<std::string>{out}) << "the whole of `out` is logged, nothing added";
}

// Ready once MiddleTap, IndexTap and Thumb each hold 15, whatever the order;
// every change reaches the changed callback, and the document follows every
// addition from the one that made the calibration ready.
TEST_F(CalibrationStore, ReadyOnTheFortyFifthAdditionInAnyOrder)
{
    // Three orders; in each, the round robin brings all three gestures to 15 only at the 45th
    // addition.
    const std::vector<std::vector<GestureType>> orders = {
        {GestureType::MiddleTap, GestureType::IndexTap, GestureType::Thumb},
        {GestureType::Thumb, GestureType::IndexTap, GestureType::MiddleTap},
        {GestureType::IndexTap, GestureType::Thumb, GestureType::MiddleTap},
    };
    for (const auto& order : orders) {
        // Clearing resets counts, readiness and the required count between orders; changed and
        // finished are reset by hand.
        calibration.GetCurrentGestureCalibration().Clear();
        changed.clear();
        finished.clear();
        int additions = 0;
        // Round robin: one of each in turn.
        for (int round = 0; round < 15; ++round) {
            for (GestureType gesture : order) {
                Add(gesture, 1);
                ++additions;
                EXPECT_EQ(calibration.GetCurrentGestureCalibration().m_isReady, additions == 45)
                    << "after " << additions << " additions";
                EXPECT_EQ(finished.size(), additions == 45 ? 1u : 0u) << "after " << additions << " additions";
            }
        }
        // A 46th addition while ready sends the document a second time and fires changed for the
        // 46th time.
        Add(order[0], 1);
        EXPECT_EQ(finished.size(), 2u) << "every addition while ready sends the document";
        EXPECT_EQ(changed.size(), 46u);
        EXPECT_EQ(changed.back(), order[0]);
    }
}

// The host learns of the change before it gets the document that holds it.
TEST_F(CalibrationStore, TheChangeIsHeardBeforeTheDocument)
{
    using Heard = std::vector<std::string>;
    // Fourteen of each, then Thumb to 15. Raising MiddleTap to 15 leaves IndexTap at 14, so only
    // the change is heard.
    MakeReady(14);
    Add(GestureType::Thumb, 1);
    heard.clear();
    Add(GestureType::MiddleTap, 1);
    EXPECT_EQ(heard, (Heard{"changed"})) << "not ready yet: the change alone";

    heard.clear();
    Add(GestureType::IndexTap, 1);
    EXPECT_EQ(heard, (Heard{"changed", "finished"})) << "the addition that makes the calibration ready";

    heard.clear();
    // Thumb is now at 16, still ready.
    Add(GestureType::Thumb, 1);
    EXPECT_EQ(heard, (Heard{"changed", "finished"})) << "an addition to a ready calibration";

    heard.clear();
    // The deletion acts on the current gesture, Thumb: going from 16 back to 15 keeps readiness,
    // and the next deletion, to 14, ends it.
    calibration.DeleteLastGestureEmbedding();
    EXPECT_EQ(heard, (Heard{"changed", "finished"})) << "a deletion that leaves it ready";

    heard.clear();
    calibration.DeleteLastGestureEmbedding();
    EXPECT_EQ(heard, (Heard{"changed"})) << "a deletion that ends readiness";
}

TEST_F(CalibrationStore, TheWindowDescriptionPassesThroughUnchanged)
{
    AccumulationDataForInCalibration window;
    // The record points at a local window; the callback must receive this very object.
    const CalibrationWindowParameters parameters{&window, WindowQualityType::TooWeak, 0.25f, 0, 12.5f};
    Add(GestureType::Thumb, 1, parameters);
    ASSERT_EQ(changedParameters.size(), 1u);
    EXPECT_EQ(changedParameters[0], &parameters) << "the caller's record itself, not a copy";
    EXPECT_EQ(changed, std::vector<GestureType>{GestureType::Thumb});
}

TEST_F(CalibrationStore, RefiningAsksForTheIndexTapCountPlusFifteen)
{
    // The required count becomes 15 IndexTap + 15 = 30.
    MakeReady();
    calibration.RefineGestureCalibration();
    GestureCalibration& current = calibration.GetCurrentGestureCalibration();
    EXPECT_EQ(current.m_requiredNumOfSamples, 30);
    EXPECT_TRUE(current.m_isReady) << "readiness waits for the next change";
    // Reselecting IndexTap shows progress of 15 / 30 = 0.5.
    calibration.CalibrateGesture(GestureType::IndexTap);
    EXPECT_FLOAT_EQ(calibration.GetProgress(), 0.5f);
    // The next addition re-evaluates readiness against 30, so the calibration is no longer ready.
    Add(GestureType::MiddleTap, 1);
    EXPECT_FALSE(current.m_isReady);

    // Clear returns the required count to 15, so MakeReady makes the calibration ready again
    // before 5 more IndexTap bring that count to 20.
    current.Clear();
    MakeReady();
    Add(GestureType::IndexTap, 5);
    calibration.RefineGestureCalibration();
    EXPECT_EQ(current.m_requiredNumOfSamples, 35) << "20 IndexTap + 15";

    current.Clear();
    // 0 IndexTap + 15 = 15, and refining adds no entry.
    calibration.RefineGestureCalibration();
    EXPECT_EQ(current.m_requiredNumOfSamples, 15) << "a cleared calibration has nothing to refine";
    EXPECT_TRUE(current.m_gestureEmbeddings.empty());
}

TEST_F(CalibrationStore, ClearingTheCurrentCalibrationStartsItOver)
{
    // The default model and hand are AirMouse and Left, so this grade lands in the current
    // calibration.
    calibration.Parse(R"({"Gestures": {"AirMouse": {"Left": {"Embeddings": {}, "Grade": 0.5}}}})");
    GestureCalibration& current = calibration.GetCurrentGestureCalibration();
    ASSERT_EQ(current.m_grade, 0.5f);
    MakeReady();
    calibration.RefineGestureCalibration();
    // Enabled is set by hand to show that Clear leaves it alone.
    current.m_isEnabled = true;
    current.Clear();
    EXPECT_FALSE(current.m_isReady);
    EXPECT_TRUE(current.m_gestureEmbeddings.empty());
    EXPECT_EQ(current.m_grade, 0.0f) << "the grade belonged to the embeddings that went";
    EXPECT_EQ(current.m_requiredNumOfSamples, 15);
    EXPECT_TRUE(current.m_isEnabled) << "whether to use it stays the manager's setting";
}

TEST_F(CalibrationStore, ClearingOneGesture)
{
    // With nothing selected or stored, clearing None leaves the map empty.
    calibration.ClearGestureCalibration(GestureType::None);
    EXPECT_TRUE(calibration.GetCurrentGestureCalibration().m_gestureEmbeddings.empty()) << "None clears nothing";

    MakeReady();
    // The required count becomes 30 before the clearing.
    calibration.RefineGestureCalibration();
    changed.clear();
    finished.clear();
    // Clearing fires neither callback and does not re-evaluate readiness.
    calibration.ClearGestureCalibration(GestureType::IndexTap);
    GestureCalibration& current = calibration.GetCurrentGestureCalibration();
    EXPECT_EQ(Count(GestureType::IndexTap), 0u);
    EXPECT_EQ(Count(GestureType::MiddleTap), 15u);
    EXPECT_TRUE(current.m_isReady) << "readiness waits for the next change";
    EXPECT_EQ(current.m_requiredNumOfSamples, 30) << "the required count stays";
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(finished.empty());

    // Clearing a gesture that has no entry creates an empty one.
    calibration.ClearGestureCalibration(GestureType::Snap);
    EXPECT_EQ(current.m_gestureEmbeddings.count(GestureType::Snap), 1u) << "an empty entry is made";
    // The next addition re-evaluates readiness: 0 IndexTap against 30 required is not ready.
    Add(GestureType::MiddleTap, 1);
    EXPECT_FALSE(current.m_isReady);
}

TEST_F(CalibrationStore, DeletingWithNothingToDeleteStillReportsAZeroedWindow)
{
    calibration.CalibrateGesture(GestureType::IndexTap);
    // Seeded with a non-default value so the checks below prove that the callback overwrote it.
    lastParameters.windowQuality = WindowQualityType::Bad;
    // Nothing is stored for IndexTap, yet the changed callback still fires with a zeroed record;
    // no document follows because the calibration is not ready.
    calibration.DeleteLastGestureEmbedding();
    EXPECT_EQ(changed, std::vector<GestureType>{GestureType::IndexTap});
    EXPECT_EQ(lastParameters.windowData, nullptr);
    EXPECT_EQ(lastParameters.windowQuality, WindowQualityType::Good);
    EXPECT_EQ(lastParameters.localization, 0.0f);
    EXPECT_EQ(lastParameters.reserved, 0);
    EXPECT_EQ(lastParameters.gestureEnergy, 0.0f);
    EXPECT_TRUE(finished.empty());
    const auto& embeddings = calibration.GetCurrentGestureCalibration().m_gestureEmbeddings;
    // The IndexTap entry exists but is empty, and no other gesture gets an entry.
    ASSERT_EQ(embeddings.size(), 1u) << "only the empty entry of IndexTap";
    EXPECT_TRUE(embeddings.at(GestureType::IndexTap).empty());
}

TEST_F(CalibrationStore, DeletingRemovesTheNewestAndReevaluatesReadiness)
{
    MakeReady();
    // MiddleTap reaches 16 with Embedding(1, 0), addition 0 of this call.
    Add(GestureType::MiddleTap, 1);
    finished.clear();
    calibration.DeleteLastGestureEmbedding();
    const auto& middle = calibration.GetCurrentGestureCalibration().m_gestureEmbeddings.at(GestureType::MiddleTap);
    ASSERT_EQ(middle.size(), 15u);
    // The 15th embedding from MakeReady, index 14, is now last; its first value of 1 is
    // MiddleTap's enum value.
    EXPECT_EQ(middle.back(), Embedding(1.0f, 14.0f)) << "the newest went";
    EXPECT_TRUE(calibration.GetCurrentGestureCalibration().m_isReady);
    EXPECT_EQ(finished.size(), 1u) << "still ready: the document follows";

    // Going from 15 to 14 ends readiness, so no document is sent.
    calibration.DeleteLastGestureEmbedding();
    EXPECT_FALSE(calibration.GetCurrentGestureCalibration().m_isReady);
    EXPECT_EQ(finished.size(), 1u) << "no longer ready: no document";
}

TEST_F(CalibrationStore, ProgressCreatesNothing)
{
    EXPECT_EQ(calibration.GetProgress(), 0.0f) << "no gesture selected";
    Add(GestureType::Thumb, 3);
    // Three of the 15 required.
    EXPECT_FLOAT_EQ(calibration.GetProgress(), 3.0f / 15.0f);
    calibration.CalibrateGesture(GestureType::IndexTap);
    EXPECT_EQ(calibration.GetProgress(), 0.0f) << "no entry for IndexTap";
    EXPECT_EQ(calibration.GetCurrentGestureCalibration().m_gestureEmbeddings.count(GestureType::IndexTap), 0u);

    // Clear empties the map. The const getter then yields nullptr, while the non-const one creates
    // the entry with a required count of 15.
    calibration.Clear();
    calibration.SetModel(ModelType::PressureEvaluation);
    calibration.SetHand(HandType::Right);
    EXPECT_EQ(calibration.GetProgress(), 0.0f) << "model never used";
    const Calibration& readOnly = calibration;
    EXPECT_EQ(readOnly.GetCurrentGestureCalibration(), nullptr);
    EXPECT_TRUE(calibration.m_gestureCalibrations.empty());

    GestureCalibration& made = calibration.GetCurrentGestureCalibration();
    EXPECT_EQ(made.m_requiredNumOfSamples, 15);
    EXPECT_EQ(readOnly.GetCurrentGestureCalibration(), &made);
}

// An embedding added with no gesture selected is kept under None but counts for
// nothing and never reaches the document.
TEST_F(CalibrationStore, AnEmbeddingWithNoGestureSelectedCountsForNothing)
{
    // Fourteen of each keeps the calibration one short of ready, so the document holds only the
    // MakeReady embeddings.
    MakeReady(14);
    const std::string before = Document();
    Add(GestureType::None, 20);
    Add(GestureType::Snap, 1);
    EXPECT_EQ(Count(GestureType::None), 20u);
    EXPECT_EQ(Count(GestureType::Snap), 1u);
    EXPECT_FALSE(calibration.GetCurrentGestureCalibration().m_isReady);
    // Equal documents show that neither the None nor the Snap embeddings reach it.
    EXPECT_EQ(Document(), before);
}

TEST_F(CalibrationStore, PressureValuesApplyOnlyWhenEnabled)
{
    // The values are stored and the document is sent at once, but the getters return the defaults
    // 2.5 and -0.3 until pressure calibration is enabled.
    calibration.SetPressureCalibration(1.0f, 0.0f);
    EXPECT_EQ(calibration.GetScale(), 2.5f);
    EXPECT_EQ(calibration.GetBias(), -0.3f);
    EXPECT_EQ(finished.size(), 1u) << "sent whether the gestures are ready or not";
    // 1.0 and 0.0 print as 1 and 0.
    EXPECT_NE(finished[0].find(R"("Pressure": {"Bias": 0, "Scale": 1})"), std::string::npos) << finished[0];
    calibration.m_isPressureCalibrationEnabled = true;
    EXPECT_EQ(calibration.GetScale(), 1.0f);
    EXPECT_EQ(calibration.GetBias(), 0.0f);

    // Without a finished listener, the values are still stored.
    calibration.m_onCalibrationFinishedCallBack = nullptr;
    calibration.SetPressureCalibration(3.0f, 0.5f);
    EXPECT_EQ(calibration.GetScale(), 3.0f) << "stored without a listener";
}

TEST_F(CalibrationStore, ClearEmptiesTheStoreAndKeepsItsSettings)
{
    // Two Thumb embeddings, changed pressure values, and a non-default model and hand, all set
    // before Clear.
    Add(GestureType::Thumb, 2);
    calibration.SetPressureCalibration(1.0f, 0.0f);
    calibration.m_isPressureCalibrationEnabled = true;
    calibration.SetModel(ModelType::BasicWithoutQuaternion);
    calibration.SetHand(HandType::Right);
    calibration.Clear();
    EXPECT_TRUE(calibration.m_gestureCalibrations.empty());
    // The pressure values go back to 2.5 and -0.3, while the enabled flag, current gesture, model,
    // hand and both callbacks stay.
    EXPECT_EQ(calibration.m_pressureScale, 2.5f);
    EXPECT_EQ(calibration.m_pressureBias, -0.3f);
    EXPECT_TRUE(calibration.m_isPressureCalibrationEnabled);
    EXPECT_EQ(calibration.m_currentGesture, GestureType::Thumb);
    EXPECT_EQ(calibration.GetModel(), ModelType::BasicWithoutQuaternion);
    EXPECT_EQ(calibration.GetHand(), HandType::Right);
    EXPECT_TRUE(calibration.m_onCalibrationChangedCallBack);
    EXPECT_TRUE(calibration.m_onCalibrationFinishedCallBack);
    // An empty store writes an empty Gestures object.
    EXPECT_EQ(Document(), R"({"Gestures": {}, "Pressure": {"Bias": -0.30000001192092896, "Scale": 2.5}})");
}

// Every float written with 17 digits reads back as the same bits.
TEST_F(CalibrationStore, ARoundTripKeepsEveryFloatBit)
{
    // Values chosen for their bit patterns: a negative zero, the extremes of the normal and
    // subnormal ranges, the float just above 1, and values with no short decimal form.
    const float values[] = {0.1f,
                            -0.0f,
                            1.0f / 3.0f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            std::nextafter(1.0f, 2.0f),
                            -123456.789f,
                            16777217.0f,
                            7e-30f};
    const std::size_t count = sizeof values / sizeof values[0];
    // Cycles through the list so that every slot gets the next value in turn.
    auto value = [&](std::size_t i) { return values[i % count]; };
    std::size_t next = 0;
    // Model 3 is not filled: it shares its key with model 4, whose entry is the one written.
    for (int model : {0, 1, 2, 4}) {
        for (HandType hand : {HandType::Left, HandType::Right}) {
            GestureCalibration& target = calibration.m_gestureCalibrations[static_cast<ModelType>(model)][hand];
            target.m_grade = value(next++);
            for (GestureType gesture : kCalibrated) {
                for (int e = 0; e < 2; ++e) {
                    Eigen::VectorXf embedding(6);
                    for (Eigen::Index i = 0; i < 6; ++i) {
                        embedding[i] = value(next++);
                    }
                    target.m_gestureEmbeddings[gesture].push_back(embedding);
                }
            }
        }
    }
    // Scale and bias get value(3) and value(4), the largest float and the negated smallest normal
    // float.
    calibration.SetPressureCalibration(value(3), value(4));
    const std::string text = Document();

    // A separate store, so everything it holds must come from the text.
    Calibration restored(logger);
    restored.Parse(text);
    for (int model : {0, 1, 2, 3, 4}) {
        // Model 3 shares the key "None" with model 4, which is written last.
        const int source = model == 3 ? 4 : model;
        for (HandType hand : {HandType::Left, HandType::Right}) {
            const GestureCalibration& want = calibration.m_gestureCalibrations[static_cast<ModelType>(source)][hand];
            const GestureCalibration& got = restored.m_gestureCalibrations[static_cast<ModelType>(model)][hand];
            EXPECT_EQ(Bits(got.m_grade), Bits(want.m_grade)) << "model " << model;
            for (GestureType gesture : kCalibrated) {
                const auto& wanted = want.m_gestureEmbeddings.at(gesture);
                const auto& read = got.m_gestureEmbeddings.at(gesture);
                ASSERT_EQ(read.size(), wanted.size()) << "model " << model;
                for (std::size_t e = 0; e < read.size(); ++e) {
                    for (Eigen::Index i = 0; i < 6; ++i) {
                        EXPECT_EQ(Bits(read[e][i]), Bits(wanted[e][i]))
                            << "model " << model << " gesture " << static_cast<int>(gesture) << " value " << i;
                    }
                }
            }
        }
    }
    EXPECT_EQ(Bits(restored.m_pressureScale), Bits(value(3)));
    EXPECT_EQ(Bits(restored.m_pressureBias), Bits(value(4)));
    // A second write from the restored store must reproduce the text byte for byte.
    std::string again;
    restored.Serialize(again);
    EXPECT_EQ(again, text) << "reading and writing again changes nothing";
}

// Reading replaces everything: what the document lacks comes back as new, and
// what is not part of the document (enabled, required count) resets.
TEST_F(CalibrationStore, ReadingReplacesTheWholeStore)
{
    // Ready at 15 each on AirMouse Left; then the calibration is enabled and refined to 30,
    // pressure is enabled, and the hand moves to Right before the write.
    MakeReady();
    GestureCalibration& before = calibration.GetCurrentGestureCalibration();
    before.m_isEnabled = true;
    calibration.RefineGestureCalibration();
    calibration.m_isPressureCalibrationEnabled = true;
    calibration.SetHand(HandType::Right);
    const std::string text = Document();
    changed.clear();
    finished.clear();
    texts.clear();

    // Back to Left, so the current calibration is the one the document filled.
    calibration.SetHand(HandType::Left);
    calibration.Parse(text);
    EXPECT_EQ(texts, std::vector<std::string>{text}) << "the text is logged at Info, nothing else";
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(finished.empty());
    const GestureCalibration& after = calibration.GetCurrentGestureCalibration();
    // The required count is back to 15, so 15 of each counts as ready.
    EXPECT_TRUE(after.m_isReady) << "readiness evaluated against 15";
    EXPECT_FALSE(after.m_isEnabled);
    EXPECT_EQ(after.m_requiredNumOfSamples, 15);
    EXPECT_EQ(after.m_gestureEmbeddings.at(GestureType::IndexTap).size(), 15u);
    // Settings outside the document (pressure enabled, current gesture and hand) survive the read.
    EXPECT_TRUE(calibration.m_isPressureCalibrationEnabled);
    EXPECT_EQ(calibration.m_currentGesture, GestureType::Thumb);
    EXPECT_EQ(calibration.GetHand(), HandType::Left);
}

// Whatever keys a document lacks or adds, the reader takes what it knows, and
// text that is no JSON object at all leaves an empty store.
TEST_F(CalibrationStore, DocumentsWithMissingOrExtraKeys)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> models;       // model entries afterwards
        std::size_t airMouseHands;     // hands of model 0
        std::size_t leftMiddleTaps;    // MiddleTap embeddings of model 0, Left
        // The expected grade of AirMouse Left, followed by the expected pressure values after the
        // read.
        float leftGrade;
        float scale;
        float bias;
    };
    // Any Gestures key, even an array, creates all five models; without one, none exist. Pressure
    // values that do not read as numbers fall back to 2.5 and -0.3, never to the 9 set before.
    const std::vector<Case> cases = {
        {"empty object", "{}", {}, 0, 0, 0.0f, 2.5f, -0.3f},
        {"not JSON", "Gestures: none", {}, 0, 0, 0.0f, 2.5f, -0.3f},
        {"empty text", "", {}, 0, 0, 0.0f, 2.5f, -0.3f},
        {"an array", "[1, 2]", {}, 0, 0, 0.0f, 2.5f, -0.3f},
        {"scale as text", R"({"Pressure": {"Scale": "2", "Bias": 0.5}})", {}, 0, 0, 0.0f, 2.5f, 0.5f},
        {"pressure null", R"({"Pressure": null})", {}, 0, 0, 0.0f, 2.5f, -0.3f},
        {"one hand of one model",
         R"({"Gestures": {"AirMouse": {"Left": {"Grade": 0.5}}}})",
         {0, 1, 2, 3, 4},
         2,
         0,
         0.5f,
         2.5f,
         -0.3f},
        {"extra keys everywhere",
         R"({"Version": 2, "Gestures": {"Other": {}, "AirMouse": {"Left": {"Extra": 1, "Grade": 0.25, )"
         R"("Embeddings": {"Snap": [[1, 2, 3, 4, 5, 6]], "MiddleTap": [[1, 2, 3, 4, 5, 6, 7, 8], [6, 5, 4, 3, 2, 1]]}}}},)"
         R"( "Pressure": {"Offset": 3, "Scale": 1.5, "Bias": 0.25}})",
         {0, 1, 2, 3, 4},
         2,
         2,
         0.25f,
         1.5f,
         0.25f},
        {"grade as text", R"({"Gestures": {"AirMouse": {"Left": {"Grade": "high"}}}})", {0, 1, 2, 3, 4}, 2, 0, 0.0f,
         2.5f, -0.3f},
        {"gestures as an array", R"({"Gestures": [1]})", {0, 1, 2, 3, 4}, 0, 0, 0.0f, 2.5f, -0.3f},
    };
    for (const Case& c : cases) {
        // Non-default pressure values and two MiddleTap embeddings set before each read show that
        // reading replaces them.
        calibration.SetPressureCalibration(9.0f, 9.0f);
        Add(GestureType::MiddleTap, 2);
        texts.clear();
        calibration.Parse(c.text);
        std::vector<int> models;
        for (const auto& entry : calibration.m_gestureCalibrations) {
            models.push_back(static_cast<int>(entry.first));
        }
        EXPECT_EQ(models, c.models) << c.name;
        EXPECT_EQ(calibration.m_pressureScale, c.scale) << c.name;
        EXPECT_EQ(calibration.m_pressureBias, c.bias) << c.name;
        // Only the text itself is logged, so none of these cases is treated as a failure.
        EXPECT_EQ(texts, std::vector<std::string>{c.text}) << c.name << ": no failure message";
        if (models.empty()) {
            continue;
        }
        const auto& hands = calibration.m_gestureCalibrations[ModelType::AirMouse];
        EXPECT_EQ(hands.size(), c.airMouseHands) << c.name;
        EXPECT_TRUE(calibration.m_gestureCalibrations[ModelType::PressureEvaluation].empty())
            << c.name << ": a model the document lacks has no hands";
        if (c.airMouseHands == 0) {
            continue;
        }
        const GestureCalibration& left = hands.at(HandType::Left);
        EXPECT_EQ(left.m_grade, c.leftGrade) << c.name;
        const auto middle = left.m_gestureEmbeddings.find(GestureType::MiddleTap);
        // An absent MiddleTap list counts as 0. The 8-number list still counts, while Snap is
        // dropped.
        EXPECT_EQ(middle == left.m_gestureEmbeddings.end() ? 0u : middle->second.size(), c.leftMiddleTaps) << c.name;
        EXPECT_EQ(left.m_gestureEmbeddings.count(GestureType::Snap), 0u) << c.name;
        // The hand the document lacks is created fresh, with a required count of 15.
        EXPECT_EQ(hands.at(HandType::Right).m_requiredNumOfSamples, 15) << c.name;
    }
}

TEST_F(CalibrationStore, EmbeddingListsReadTheirFirstSixNumbers)
{
    // Five entries: 8 numbers, 3 numbers, a string, a mixed list of six, and an empty list.
    calibration.Parse(R"({"Gestures": {"BasicWithoutQuaternion": {"Right": {"Embeddings": {"IndexTap": )"
                      R"([[1, 2, 3, 4, 5, 6, 7, 8], [1, 2, 3], "text", [1, "a", null, true, 5, 6], []]}}}}})");
    calibration.SetModel(ModelType::BasicWithoutQuaternion);
    calibration.SetHand(HandType::Right);
    const auto& list = calibration.GetCurrentGestureCalibration().m_gestureEmbeddings.at(GestureType::IndexTap);
    ASSERT_EQ(list.size(), 2u) << "a list of fewer than six numbers, or no list, is skipped";
    Eigen::VectorXf first(6);
    first << 1, 2, 3, 4, 5, 6;
    Eigen::VectorXf second(6);
    // The positions holding a string, null and true read as 0.
    second << 1, 0, 0, 0, 5, 6;
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1], second) << "what is not a number reads as 0";
}

// Not finite values are written as null; in an embedding they read back as 0,
// while a null grade or pressure value keeps its default.
TEST_F(CalibrationStore, NonFiniteValuesWriteAsNull)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GestureCalibration& current = calibration.GetCurrentGestureCalibration();
    current.m_grade = nan;
    // Infinity first, then five ones.
    Eigen::VectorXf embedding = Embedding(std::numeric_limits<float>::infinity(), 1.0f);
    current.m_gestureEmbeddings[GestureType::Thumb].push_back(embedding);
    // Non-finite pressure values are written as null too.
    calibration.SetPressureCalibration(nan, -std::numeric_limits<float>::infinity());
    const std::string text = Document();
    EXPECT_NE(text.find(R"("Thumb": [[null, 1, 1, 1, 1, 1]])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("Pressure": {"Bias": null, "Scale": null})"), std::string::npos) << text;

    calibration.Parse(text);
    const GestureCalibration& read = calibration.GetCurrentGestureCalibration();
    // A null grade reads as 0, while null pressure values leave the defaults in place.
    EXPECT_EQ(read.m_grade, 0.0f);
    EXPECT_EQ(read.m_gestureEmbeddings.at(GestureType::Thumb)[0], Embedding(0.0f, 1.0f));
    EXPECT_EQ(calibration.m_pressureScale, 2.5f);
    EXPECT_EQ(calibration.m_pressureBias, -0.3f);
}

// Models 3 and 4 share the key "None": model 4's calibrations are written and
// both read them back.
TEST_F(CalibrationStore, ModelsThreeAndFourShareOneKey)
{
    // Distinct grades per model show which one the shared key carries.
    calibration.m_gestureCalibrations[ModelType::Embedded][HandType::Left].m_grade = 0.75f;
    calibration.m_gestureCalibrations[ModelType::WeightEvaluation][HandType::Left].m_grade = 0.5f;
    const std::string text = Document();
    EXPECT_NE(text.find(R"("None": {"Left": {"Embeddings": {}, "Grade": 0.5})"), std::string::npos) << text;
    // 0.75 appears nowhere, so only WeightEvaluation's calibration is written.
    EXPECT_EQ(text.find("0.75"), std::string::npos);
    calibration.Parse(text);
    EXPECT_EQ(calibration.m_gestureCalibrations[ModelType::Embedded][HandType::Left].m_grade, 0.5f);
    EXPECT_EQ(calibration.m_gestureCalibrations[ModelType::WeightEvaluation][HandType::Left].m_grade, 0.5f);
}

// An allocation failing anywhere inside a read is caught and logged; the store
// is left in some state between empty and fully read, never broken. (A failure
// inside the JSON reader itself reads as malformed text: an empty store. The
// JSON value's destructor allocates too and cannot fail safely, so the
// allocations of the document's destruction at the end are left alone.)
TEST_F(CalibrationStore, AFailedReadIsLoggedAndLeavesAUsableStore)
{
    // A ready store with non-default pressure gives a document with content to read at every
    // level.
    MakeReady();
    calibration.SetPressureCalibration(1.5f, 0.25f);
    const std::string text = Document();
    std::vector<std::string> errors;
    Calibration store(CollectingLogger(&errors));

    // Counts the allocations made by destroying a parsed document: the count is taken just before
    // the scope ends and again after it.
    long destruction = AllocationCount();
    {
        const nlohmann::json document = JsonText::Parse(text);
        destruction = AllocationCount();
    }
    destruction = AllocationCount() - destruction;
    // Cleared before each read, so every read starts from the same state and allocates in the same
    // sequence.
    store.Clear();
    const long start = AllocationCount();
    store.Parse(text);
    const long total = AllocationCount() - start;
    ASSERT_GT(total, destruction);

    int logged = 0;
    // Fails each allocation in turn, stopping before the destruction allocations at the end of the
    // read.
    for (long skip = 0; skip < total - destruction; ++skip) {
        store.Clear();
        errors.clear();
        FailAllocationAfter(skip);
        store.Parse(text);
        ASSERT_TRUE(DisarmAllocationFailure()) << "allocation " << skip;
        // A failure either leaves no message, when it lands in the JSON reader and the store reads
        // as empty, or logs exactly one line.
        if (!errors.empty()) {
            ++logged;
            EXPECT_EQ(errors, std::vector<std::string>{"\nSetCalibration failed"}) << "allocation " << skip;
        }
        // The scale must be either the default or the value read.
        EXPECT_TRUE(store.m_pressureScale == 2.5f || store.m_pressureScale == 1.5f) << "allocation " << skip;
        for (const auto& [model, hands] : store.m_gestureCalibrations) {
            for (const auto& [hand, gestures] : hands) {
                for (const auto& [gesture, list] : gestures.m_gestureEmbeddings) {
                    for (const Eigen::VectorXf& embedding : list) {
                        // No embedding is partly built: every stored one holds six values.
                        ASSERT_EQ(embedding.size(), 6) << "allocation " << skip;
                    }
                }
            }
        }
    }
    // More than 10 failures must reach the store's own reading.
    EXPECT_GT(logged, 10) << "the reading of the store's parts allocates as it goes";

    // With failures disarmed, the same text reads in full.
    store.Clear();
    errors.clear();
    store.Parse(text);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(store.GetCurrentGestureCalibration().m_isReady);
    EXPECT_EQ(store.m_pressureScale, 1.5f);
    EXPECT_EQ(store.m_pressureBias, 0.25f);
}

} // namespace
