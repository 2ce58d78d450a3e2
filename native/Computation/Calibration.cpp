/*
 * Converts the calibration store to and from a JSON document and keeps each gesture calibration's
 * ready flag. The document holds "Gestures", keyed by model name, then "Left"/"Right", each with a
 * "Grade" and "Embeddings" keyed by gesture name as lists of number lists, plus "Pressure" with
 * "Scale" and "Bias". Writing walks fixed key lists, so only the three calibrated gestures, the
 * two hands and model codes 0 to 4 are written. Reading is lenient: a missing key, a wrong type or
 * a non-number keeps the earlier value or a fallback, and reading into a map creates an empty
 * entry for every key it visits.
 */
#include "Calibration.h"

#include <exception>

#include "JsonText.h"

namespace Tolva::Computation {

namespace {
// The gestures that are stored, written, read and counted for readiness; embeddings kept under any
// other gesture are never written and never gate readiness.
const GestureType kCalibratedGestures[] = {GestureType::MiddleTap, GestureType::IndexTap, GestureType::Thumb};
// Read embeddings take exactly this many values: shorter lists are skipped and longer ones are cut
// to their first six.
constexpr int kEmbeddingDim = 6;

// Any gesture other than MiddleTap and IndexTap maps to "Thumb"; the callers here pass only the
// calibrated three.
const char* GestureKey(GestureType gesture)
{
    switch (gesture) {
    case GestureType::MiddleTap: return "MiddleTap";
    case GestureType::IndexTap: return "IndexTap";
    default: return "Thumb";
    }
}

// Models 3 and 4 share the key "None"; model 4 is written last and wins.
const char* ModelKey(int model)
{
    switch (model) {
    case 0: return "AirMouse";
    case 1: return "BasicWithoutQuaternion";
    case 2: return "PressureEvaluation";
    default: return "None";
    }
}

// A member lookup that, like the document's reader, gives null for a missing key
// or a value that is not an object.
const nlohmann::json& Member(const nlohmann::json& value, const char* key)
{
    // A function-local static, so the reference returned for a missing member stays valid for the
    // whole program.
    static const nlohmann::json null;
    if (!value.is_object()) {
        return null;
    }
    const auto found = value.find(key);
    return found == value.end() ? null : *found;
}

float NumberOr(const nlohmann::json& value, float otherwise)
{
    // Integers count as numbers too and are converted to float; strings, booleans and null give
    // the fallback.
    return value.is_number() ? value.get<float>() : otherwise;
}
} // namespace

nlohmann::json Serialize(const std::map<GestureType, std::vector<Eigen::VectorXf>>& embeddings)
{
    nlohmann::json object = nlohmann::json::object();
    // Gestures that have no entry are left out, but an entry with no embeddings is still written,
    // as an empty list.
    for (GestureType gesture : kCalibratedGestures) {
        const auto found = embeddings.find(gesture);
        if (found == embeddings.end()) {
            continue;
        }
        nlohmann::json list = nlohmann::json::array();
        for (const Eigen::VectorXf& embedding : found->second) {
            nlohmann::json values = nlohmann::json::array();
            for (Eigen::Index i = 0; i < embedding.size(); ++i) {
                // Widened to double so that the JSON holds the float's exact value.
                values.push_back(static_cast<double>(embedding[i]));
            }
            list.push_back(std::move(values));
        }
        object[GestureKey(gesture)] = std::move(list);
    }
    return object;
}

nlohmann::json Serialize(const GestureCalibration& calibration)
{
    return {{"Grade", static_cast<double>(calibration.m_grade)}, {"Embeddings", Serialize(calibration.m_gestureEmbeddings)}};
}

nlohmann::json Serialize(const std::map<HandType, GestureCalibration>& hands)
{
    nlohmann::json object = nlohmann::json::object();
    const auto left = hands.find(HandType::Left);
    if (left != hands.end()) {
        object["Left"] = Serialize(left->second);
    }
    const auto right = hands.find(HandType::Right);
    if (right != hands.end()) {
        object["Right"] = Serialize(right->second);
    }
    return object;
}

nlohmann::json SerializeGestures(const std::map<ModelType, std::map<HandType, GestureCalibration>>& models)
{
    nlohmann::json object = nlohmann::json::object();
    // Codes are visited in order 0 to 4, so when two codes share a key, the later code's
    // calibration overwrites the earlier one.
    for (int model = 0; model <= 4; ++model) {
        const auto found = models.find(static_cast<ModelType>(model));
        if (found != models.end()) {
            object[ModelKey(model)] = Serialize(found->second);
        }
    }
    return object;
}

nlohmann::json SerializePressure(float scale, float bias)
{
    return {{"Scale", static_cast<double>(scale)}, {"Bias", static_cast<double>(bias)}};
}

void Parse(const nlohmann::json& value, std::vector<Eigen::VectorXf>& embeddings)
{
    // A non-array, null included, adds nothing. The function appends and never clears, so calling
    // it twice on the same vector doubles the list.
    if (value.is_null() || !value.is_array()) {
        return;
    }
    for (const nlohmann::json& element : value) {
        if (!element.is_array() || element.size() < static_cast<size_t>(kEmbeddingDim)) {
            // Too short to be an embedding; a padded one would distort the nearest-neighbour vote.
            continue;
        }
        Eigen::VectorXf embedding(kEmbeddingDim);
        for (int i = 0; i < kEmbeddingDim; ++i) {
            // A non-numeric entry becomes 0. For example, [1,2,"x",4,5,6,7] gives the embedding
            // (1,2,0,4,5,6).
            embedding[i] = NumberOr(element[static_cast<size_t>(i)], 0.0f);
        }
        embeddings.push_back(std::move(embedding));
    }
}

void Parse(const nlohmann::json& value, std::map<GestureType, std::vector<Eigen::VectorXf>>& embeddings)
{
    if (value.is_null()) {
        return;
    }
    for (GestureType gesture : kCalibratedGestures) {
        // operator[] creates an empty list for each calibrated gesture even when its key is
        // absent, so all three entries exist after a parse.
        Parse(Member(value, GestureKey(gesture)), embeddings[gesture]);
    }
}

void Parse(const nlohmann::json& value, GestureCalibration& calibration)
{
    if (value.is_null()) {
        return;
    }
    Parse(Member(value, "Embeddings"), calibration.m_gestureEmbeddings);
    const nlohmann::json& grade = Member(value, "Grade");
    // A missing or non-numeric grade keeps the grade the calibration already had.
    if (grade.is_number()) {
        calibration.m_grade = grade.get<float>();
    }
}

void Parse(const nlohmann::json& value, std::map<HandType, GestureCalibration>& hands)
{
    if (value.is_null()) {
        return;
    }
    // Both hands get an entry, created empty when the document lacks that hand.
    Parse(Member(value, "Left"), hands[HandType::Left]);
    Parse(Member(value, "Right"), hands[HandType::Right]);
}

void ParseGestures(const nlohmann::json& value, std::map<ModelType, std::map<HandType, GestureCalibration>>& models)
{
    if (value.is_null()) {
        return;
    }
    for (int model = 0; model <= 4; ++model) {
        // Codes 3 and 4 both read the key "None", so the two models receive the same calibration.
        Parse(Member(value, ModelKey(model)), models[static_cast<ModelType>(model)]);
    }
}

void ParsePressure(const nlohmann::json& value, float& scale, float& bias)
{
    if (value.is_null()) {
        return;
    }
    // The current values serve as fallbacks, so a missing Scale or Bias keeps what the caller
    // passed in.
    scale = NumberOr(Member(value, "Scale"), scale);
    bias = NumberOr(Member(value, "Bias"), bias);
}

void GestureCalibration::UpdateIsReady()
{
    // Ready only when every calibrated gesture has at least the required count; operator[] inserts
    // an empty list for a gesture never seen. For example, with 15 required, counts 15, 15, 14
    // give false.
    for (GestureType gesture : kCalibratedGestures) {
        if (static_cast<int>(m_gestureEmbeddings[gesture].size()) < m_requiredNumOfSamples) {
            m_isReady = false;
            return;
        }
    }
    m_isReady = true;
}

float GestureCalibration::GetProgress(GestureType gesture) const
{
    const auto found = m_gestureEmbeddings.find(gesture);
    if (found == m_gestureEmbeddings.end()) {
        return 0.0f;
    }
    // Not capped at 1: 20 embeddings against 15 required give about 1.33.
    return static_cast<float>(found->second.size()) / static_cast<float>(m_requiredNumOfSamples);
}

// The window parameters are not used here. Any gesture is accepted, None included, but only the
// calibrated three affect readiness.
bool GestureCalibration::AddGestureEmbedding(GestureType gesture, const Eigen::VectorXf& embedding,
                                             const CalibrationWindowParameters&)
{
    m_gestureEmbeddings[gesture].push_back(embedding);
    UpdateIsReady();
    return m_isReady;
}

void GestureCalibration::DeleteLastGestureEmbedding(GestureType gesture)
{
    std::vector<Eigen::VectorXf>& embeddings = m_gestureEmbeddings[gesture];
    // Deleting from an empty list changes nothing, not even the ready flag.
    if (embeddings.empty()) {
        return;
    }
    embeddings.pop_back();
    // Readiness can fall back to false, for example from 15 to 14 embeddings with 15 required.
    UpdateIsReady();
}

void GestureCalibration::RefineGestureCalibration()
{
    if (m_gestureEmbeddings.empty()) {
        return;
    }
    // The required count becomes the IndexTap count plus the initial count, for example 15 + 15 =
    // 30. m_isReady is not recomputed here, so it keeps its old value until the next add or
    // delete.
    m_requiredNumOfSamples = static_cast<int>(m_gestureEmbeddings[GestureType::IndexTap].size()) + m_initialNumOfSamples;
}

void GestureCalibration::Clear()
{
    m_isReady = false;
    m_gestureEmbeddings.clear();
    m_grade = 0.0f;
    // m_isEnabled and m_initialNumOfSamples survive a Clear.
    m_requiredNumOfSamples = m_initialNumOfSamples;
}

Calibration::Calibration(std::shared_ptr<Logger> logger) : m_logger(std::move(logger))
{
    // Every pair of model code 0 to 4 and hand starts out with a default calibration, so the const
    // lookup finds them until Clear or Parse removes them.
    for (int model = 0; model <= 4; ++model) {
        for (HandType hand : {HandType::Left, HandType::Right}) {
            m_gestureCalibrations[static_cast<ModelType>(model)][hand] = GestureCalibration();
        }
    }
}

GestureCalibration& Calibration::GetCurrentGestureCalibration()
{
    // operator[] recreates a default entry when Clear or Parse has removed it.
    return m_gestureCalibrations[m_model][m_hand];
}

const GestureCalibration* Calibration::GetCurrentGestureCalibration() const
{
    // Uses find, so a missing entry gives nullptr instead of inserting one in a const object.
    const auto model = m_gestureCalibrations.find(m_model);
    if (model == m_gestureCalibrations.end()) {
        return nullptr;
    }
    const auto hand = model->second.find(m_hand);
    return hand == model->second.end() ? nullptr : &hand->second;
}

void Calibration::AddGestureEmbedding(const Eigen::VectorXf& embedding, const CalibrationWindowParameters& parameters)
{
    GetCurrentGestureCalibration().AddGestureEmbedding(m_currentGesture, embedding, parameters);
    // The changed callback fires on every add and before the finished one; the finished callback
    // fires on each add while the calibration is ready, not only on the first.
    UpdateOnCalibrationChangedCallBack(parameters);
    if (GetCurrentGestureCalibration().m_isReady) {
        UpdateOnCalibrationFinishedCallBack();
    }
}

void Calibration::DeleteLastGestureEmbedding()
{
    GetCurrentGestureCalibration().DeleteLastGestureEmbedding(m_currentGesture);
    // A deletion has no window, so the listener gets default parameters with a null windowData.
    UpdateOnCalibrationChangedCallBack(CalibrationWindowParameters{});
    if (GetCurrentGestureCalibration().m_isReady) {
        UpdateOnCalibrationFinishedCallBack();
    }
}

void Calibration::ClearGestureCalibration(GestureType gesture)
{
    if (gesture == GestureType::None) {
        return;
    }
    // Only that gesture's list is emptied. Readiness is not recomputed and no callback fires.
    GetCurrentGestureCalibration().m_gestureEmbeddings[gesture].clear();
}

void Calibration::RefineGestureCalibration()
{
    GetCurrentGestureCalibration().RefineGestureCalibration();
}

float Calibration::GetProgress() const
{
    const GestureCalibration* current = GetCurrentGestureCalibration();
    return current ? current->GetProgress(m_currentGesture) : 0.0f;
}

float Calibration::GetScale() const
{
    // The stored pair is kept while pressure calibration is disabled, and takes effect again once
    // it is re-enabled.
    return m_isPressureCalibrationEnabled ? m_pressureScale : DefaultPressureScale;
}

float Calibration::GetBias() const
{
    return m_isPressureCalibrationEnabled ? m_pressureBias : DefaultPressureBias;
}

void Calibration::SetPressureCalibration(float scale, float bias)
{
    m_pressureScale = scale;
    m_pressureBias = bias;
    // Fires whether or not pressure calibration is enabled.
    UpdateOnCalibrationFinishedCallBack();
}

void Calibration::Clear()
{
    // Every model and hand entry is removed, not reset; later non-const lookups recreate defaults
    // one at a time.
    m_gestureCalibrations.clear();
    m_pressureScale = DefaultPressureScale;
    m_pressureBias = DefaultPressureBias;
}

void Calibration::Serialize(std::string& out)
{
    const nlohmann::json document = {{"Gestures", SerializeGestures(m_gestureCalibrations)},
                                     {"Pressure", SerializePressure(m_pressureScale, m_pressureBias)}};
    JsonText::Dump(document, out);
    ErrorMessage(m_logger) << out;
}

void Calibration::Parse(const std::string& text)
{
    try {
        InfoMessage(m_logger) << text;
        // The store is reset before parsing, so text that parses to null, or throws, leaves it
        // empty with the default pressure values.
        m_gestureCalibrations.clear();
        m_pressureScale = DefaultPressureScale;
        m_pressureBias = DefaultPressureBias;
        const nlohmann::json document = JsonText::Parse(text);
        if (document.is_null()) {
            return;
        }
        ParseGestures(Member(document, "Gestures"), m_gestureCalibrations);
        // Readiness is recomputed against the parsed counts. No callback fires during a parse.
        UpdateIsGestureCalibrationReady();
        ParsePressure(Member(document, "Pressure"), m_pressureScale, m_pressureBias);
    } catch (const std::exception&) {
        ErrorMessage(m_logger) << "\nSetCalibration failed";
    }
}

void Calibration::UpdateIsGestureCalibrationReady()
{
    for (auto& model : m_gestureCalibrations) {
        for (auto& hand : model.second) {
            hand.second.UpdateIsReady();
        }
    }
}

void Calibration::UpdateOnCalibrationChangedCallBack(const CalibrationWindowParameters& parameters)
{
    // Without a listener, nothing happens.
    if (m_onCalibrationChangedCallBack) {
        m_onCalibrationChangedCallBack(m_currentGesture, parameters);
    }
}

void Calibration::UpdateOnCalibrationFinishedCallBack()
{
    if (m_onCalibrationFinishedCallBack) {
        // The document is serialized only when a listener is set, so without one the finished path
        // costs nothing.
        std::string text;
        Serialize(text);
        m_onCalibrationFinishedCallBack(text);
    }
}

} // namespace Tolva::Computation
