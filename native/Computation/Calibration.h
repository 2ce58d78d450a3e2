/*
 * GestureCalibration holds, for one model and hand, the embeddings collected per gesture, and
 * calls itself ready once each calibrated gesture reaches a required count. Calibration keeps one
 * GestureCalibration per model and hand, picks the current one from m_model and m_hand, and files
 * each added or deleted embedding under m_currentGesture, so the gesture must be chosen before
 * embeddings arrive. Changes are reported through the changed callback, while readiness and
 * pressure updates send the serialized document to the finished callback. The free functions at
 * the end build and read that document part by part.
 */
#pragma once

// The per-handle store of user calibration: one gesture calibration per model and
// hand, and the pressure scale and bias of proportional control.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "CalibrationWindowParameters.h"
#include "Enumerations.h"
#include "Logger.h"

namespace Tolva::Computation {

class GestureCalibration {
public:
    GestureCalibration() = default;

    void UpdateIsReady();
    float GetProgress(GestureType gesture) const;
    bool AddGestureEmbedding(GestureType gesture, const Eigen::VectorXf& embedding,
                             const CalibrationWindowParameters& parameters);
    void DeleteLastGestureEmbedding(GestureType gesture);
    void RefineGestureCalibration();
    void Clear();

    // The starting required count; Clear restores it and RefineGestureCalibration adds the
    // IndexTap count to it.
    int m_initialNumOfSamples = 15;
    // Each calibrated gesture needs at least this many embeddings to be ready; GetProgress divides
    // by it.
    int m_requiredNumOfSamples = 15;
    // Set only by UpdateIsReady, so it is refreshed by add, delete and Parse, not by
    // RefineGestureCalibration.
    bool m_isReady = false;
    std::map<GestureType, std::vector<Eigen::VectorXf>> m_gestureEmbeddings;
    // Carried in the document unchanged; Clear sets it back to 0.
    float m_grade = 0.0f;
    // Not part of the document and kept by Clear.
    bool m_isEnabled = false;
};

class Calibration {
public:
    // Returned by GetScale and GetBias while pressure calibration is disabled, and restored by
    // Clear and Parse.
    static constexpr float DefaultPressureScale = 2.5f;
    static constexpr float DefaultPressureBias = -0.3f;

    explicit Calibration(std::shared_ptr<Logger> logger);

    void SetHand(HandType hand) { m_hand = hand; }
    void SetModel(ModelType model) { m_model = model; }
    HandType GetHand() const { return m_hand; }
    ModelType GetModel() const { return m_model; }

    void CalibrateGesture(GestureType gesture) { m_currentGesture = gesture; }
    GestureCalibration& GetCurrentGestureCalibration();
    // Returns nullptr where the non-const overload would create the entry.
    const GestureCalibration* GetCurrentGestureCalibration() const;
    void AddGestureEmbedding(const Eigen::VectorXf& embedding, const CalibrationWindowParameters& parameters);
    void DeleteLastGestureEmbedding();
    void ClearGestureCalibration(GestureType gesture);
    void RefineGestureCalibration();
    float GetProgress() const;

    float GetScale() const;
    float GetBias() const;
    void SetPressureCalibration(float scale, float bias);

    void Clear();

    // Appends the calibration document to `out` and logs it.
    void Serialize(std::string& out);
    // Replaces every calibration and the pressure values by those of the document.
    void Parse(const std::string& text);

    std::shared_ptr<Logger> m_logger;
    // Receives the whole serialized document each time it fires.
    std::function<void(const std::string&)> m_onCalibrationFinishedCallBack;
    std::function<void(GestureType, const CalibrationWindowParameters&)> m_onCalibrationChangedCallBack;
    // While it is None, added embeddings are filed under None and never count towards readiness.
    GestureType m_currentGesture = GestureType::None;
    float m_pressureScale = DefaultPressureScale;
    float m_pressureBias = DefaultPressureBias;
    // Keyed by model, then hand; filled for model codes 0 to 4 and both hands at construction.
    std::map<ModelType, std::map<HandType, GestureCalibration>> m_gestureCalibrations;
    HandType m_hand = HandType::Left;
    ModelType m_model = ModelType::AirMouse;
    // Only switches what GetScale and GetBias return; the stored pair is kept either way.
    bool m_isPressureCalibrationEnabled = false;

private:
    void UpdateIsGestureCalibrationReady();
    void UpdateOnCalibrationChangedCallBack(const CalibrationWindowParameters& parameters);
    void UpdateOnCalibrationFinishedCallBack();
};

// The calibration document's parts.
nlohmann::json Serialize(const std::map<GestureType, std::vector<Eigen::VectorXf>>& embeddings);
nlohmann::json Serialize(const GestureCalibration& calibration);
nlohmann::json Serialize(const std::map<HandType, GestureCalibration>& hands);
nlohmann::json SerializeGestures(const std::map<ModelType, std::map<HandType, GestureCalibration>>& models);
nlohmann::json SerializePressure(float scale, float bias);
void Parse(const nlohmann::json& value, std::vector<Eigen::VectorXf>& embeddings);
void Parse(const nlohmann::json& value, std::map<GestureType, std::vector<Eigen::VectorXf>>& embeddings);
void Parse(const nlohmann::json& value, GestureCalibration& calibration);
void Parse(const nlohmann::json& value, std::map<HandType, GestureCalibration>& hands);
void ParseGestures(const nlohmann::json& value, std::map<ModelType, std::map<HandType, GestureCalibration>>& models);
void ParsePressure(const nlohmann::json& value, float& scale, float& bias);

} // namespace Tolva::Computation
