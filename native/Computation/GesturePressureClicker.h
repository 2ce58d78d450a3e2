#pragma once

// The clicker of models BasicWithoutQuaternion, PressureEvaluation and
// WeightEvaluation: a pressure rise as long as the user's usual one, followed
// shortly by a tap, presses; falling pressure or a fling releases; pressure held
// high turns the press into a swipe and then a long press.

#include "Clicker.h"
#include "Configuration.h"
#include "Timer.h"
#include "UserPressure.h"

namespace Tolva::Computation {

class GesturePressureClicker : public Clicker {
public:
    enum State : int {
        Idle = 0,
        PressureHappend = 1,
        GestureHappend = 2,
        CoolDown = 3,
        LongPress = 4,
        FirstCoolDown = 5,
        Swipe = 6,
    };

    GesturePressureClicker(std::shared_ptr<Logger> logger, std::shared_ptr<Configuration> configuration);
    // The four timers measure on `clock` instead of the steady clock.
    GesturePressureClicker(std::shared_ptr<Logger> logger, std::shared_ptr<Configuration> configuration,
                           Timer::MonotonicClock clock);

    void UpdateButtons(uint8_t buttons) override;
    void UpdatePressure(float pressure) override;
    void UpdateGesture(GestureType gesture) override;
    void UpdateNorm(ImuNormPackageData& package) override;
    // Replaces the callback and returns to Idle; a button left pressed is released
    // through the new callback, so the host never keeps a stuck button.
    void SetOnButtonChangedCallback(std::function<void(uint8_t)> callback) override;

    // Enters `state` (again, if it is the current one): restarts the state timer,
    // logs the state and reports the button where the state changes it.
    void UpdateState(State state);

    State GetState() const { return m_state; }
    bool IsFastMode() const { return m_fastMode; }
    int GetIndexTapCount() const { return m_indexTapCount; }
    int GetFastTapCount() const { return m_fastTapCount; }
    bool IsHighNorm() const { return m_highNorm; }
    const UserPressure& GetUserPressure() const { return m_userPressure; }

private:
    static bool IsPressed(State state) { return state == GestureHappend || state == LongPress || state == Swipe; }

    std::shared_ptr<Configuration> m_configuration;
    int m_indexTapCount = 0;
    int m_fastTapCount = 0;
    bool m_fastMode = false;
    State m_state = Idle;
    Timer m_fastModeTimer;
    Timer m_stateTimer;
    Timer m_gestureFreqTimer;
    UserPressure m_userPressure;
    Timer m_highNormTimer;
    bool m_highNorm = false;
    int m_highNormCount = 0;
};

} // namespace Tolva::Computation
