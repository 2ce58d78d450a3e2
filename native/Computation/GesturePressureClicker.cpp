/*
 * Turns pressure samples, tap gestures and IMU norm values into one button state that is reported
 * through the button callback. UpdatePressure steps a state machine once per sample, and each
 * timeout is checked only when a sample arrives. UpdateGesture counts index taps toward fast mode
 * and turns a pending pressure rise into a press. UpdateNorm blocks new presses after a run of
 * high values and releases a press on a fling. Button reports come from UpdateState, plus the
 * release in SetOnButtonChangedCallback, so the button always follows the state.
 */
#include "GesturePressureClicker.h"

#include <climits>

namespace Tolva::Computation {

namespace {
// Seconds; compared with the timers' elapsed times after widening to double.
constexpr float kHighNormBlockTime = 0.2f;
// Fast mode ends at the first pressure sample more than 0.3 s after its timer last started, and
// the fast tap count is cleared with it.
constexpr float kFastModeTime = 0.3f;
constexpr float kGestureFreqPeriod = 0.3f;
// After a pressure rise, a tap must arrive within this time or the clicker drops back to Idle.
constexpr float kTapWaitTime = 0.14f;
constexpr float kCoolDownTime = 0.1f;
constexpr float kFirstCoolDownTime = 0.05f;
constexpr float kSwipeToLongPressTime = 0.3f;

// A long press releases once pressure falls to a tenth of the window maximum or below.
constexpr float kLongPressReleaseRatio = 0.1f;
// How far below the click level a swipe may fall before it releases.
constexpr double kSwipeReleaseMargin = 0.2;
// Norm values above 0.9 count toward the high-norm block, and values above 0.5 release a press as
// a fling.
constexpr float kHighNormValue = 0.9f;
constexpr float kFlingValue = 0.5f;
// The high value that sets the block is the twelfth since the last reset.
constexpr int kHighNormValuesBeforeBlock = 11;
// The third index tap of one gesture-frequency period switches fast mode on.
constexpr int kIndexTapsBeforeFastMode = 2;
// A swipe or long press releases after three taps counted in fast mode.
constexpr int kFastTapsToRelease = 3;
} // namespace

GesturePressureClicker::GesturePressureClicker(std::shared_ptr<Logger> logger,
                                               std::shared_ptr<Configuration> configuration)
    : GesturePressureClicker(std::move(logger), std::move(configuration), Timer::MonotonicClock())
{
}

GesturePressureClicker::GesturePressureClicker(std::shared_ptr<Logger> logger,
                                               std::shared_ptr<Configuration> configuration,
                                               Timer::MonotonicClock clock)
    : Clicker(std::move(logger)),
      m_configuration(std::move(configuration)),
      m_fastModeTimer("Fast Mode Timer", m_logger, 1),
      m_stateTimer("State Timer", m_logger, 1),
      m_gestureFreqTimer("Gesture Freq Timer", m_logger, 1),
      m_highNormTimer("High Norm Timer", m_logger, 1)
{
    // Every timeout in this class runs on this one clock, so one injected clock drives them all.
    for (Timer* timer : {&m_fastModeTimer, &m_stateTimer, &m_gestureFreqTimer, &m_highNormTimer}) {
        timer->SetMonotonicClock(clock);
    }
}

void GesturePressureClicker::UpdateButtons(uint8_t buttons)
{
    ReportButtons(buttons);
}

void GesturePressureClicker::SetOnButtonChangedCallback(std::function<void(uint8_t)> callback)
{
    // The pressed state must be read before UpdateState(Idle) overwrites it, because entering Idle
    // reports no button.
    const bool pressed = IsPressed(m_state);
    m_onButtonChanged = std::move(callback);
    UpdateState(Idle);
    if (pressed) {
        UpdateButtons(0);
    }
}

void GesturePressureClicker::UpdateState(State state)
{
    m_state = state;
    m_stateTimer.Start();
    switch (state) {
    case Idle:
        InfoMessage(m_logger) << StateLinePrefix << " Idle : ";
        break;
    case PressureHappend:
        InfoMessage(m_logger) << StateLinePrefix << " PressureHappend : ";
        break;
    case GestureHappend:
        // The press is reported here; CoolDown and FirstCoolDown report the release.
        m_indexTapCount = 0;
        InfoMessage(m_logger) << StateLinePrefix << "  GestureHappend : ";
        UpdateButtons(1);
        break;
    case CoolDown:
        InfoMessage(m_logger) << StateLinePrefix << " CoolDown : ";
        UpdateButtons(0);
        break;
    case LongPress:
        InfoMessage(m_logger) << StateLinePrefix << "^LongPress : ";
        break;
    case FirstCoolDown:
        // Switching fast mode on makes the next press release at once, since GestureHappend goes
        // straight to CoolDown while fast mode lasts.
        m_fastMode = true;
        m_fastModeTimer.Start();
        UpdateButtons(0);
        InfoMessage(m_logger) << StateLinePrefix << " FirstCoolDown : ";
        break;
    case Swipe:
        InfoMessage(m_logger) << StateLinePrefix << "^Swipe : ";
        break;
    default:
        break;
    }
}

void GesturePressureClicker::UpdatePressure(float pressure)
{
    if (!m_onButtonChanged) {
        return;
    }
    // Once per window: not even the message object is built below the threshold.
    if (m_logger && m_logger->Passes(Logger::Info)) {
        InfoMessage(m_logger) << "AirMouse::UpdatePressure = " << pressure;
    }
    // All three expiries are applied before this sample is judged, so a block or fast mode that
    // has just run out no longer counts.
    if (m_highNormTimer.GetElapsedTime() > kHighNormBlockTime) {
        m_highNorm = false;
        m_highNormCount = 0;
    }
    if (m_fastModeTimer.GetElapsedTime() > kFastModeTime) {
        m_fastMode = false;
        m_fastTapCount = 0;
    }
    if (m_gestureFreqTimer.GetElapsedTime() > kGestureFreqPeriod) {
        m_indexTapCount = 0;
        m_gestureFreqTimer.Start();
    }
    // While cooling down the window forgets the pressure, so the maximum that
    // the next click is measured against can fall.
    m_userPressure.InsertPressure(m_state == CoolDown ? 0.0f : pressure);

    // The ratio compares this sample with the window maximum. For example, 0.6 over a maximum of
    // 0.8 gives 0.75, which keeps a press held if the click level were 0.7.
    const float ratio = pressure / m_userPressure.m_maxPressure;
    const float clickLevel = m_configuration->pressureClickLevel;
    switch (m_state) {
    case Idle:
        if (m_userPressure.PressureHappend(m_fastMode) && !m_highNorm) {
            UpdateState(PressureHappend);
        }
        break;
    case PressureHappend:
        // If no tap turns the rise into a press within the wait time, the pending rise is dropped.
        if (m_stateTimer.GetElapsedTime() > kTapWaitTime) {
            UpdateState(Idle);
        }
        break;
    case GestureHappend:
        // A ratio that is not a number (pressure and maximum both 0) fails both tests.
        if (m_fastMode) {
            UpdateState(CoolDown);
        } else if (ratio >= clickLevel) {
            if (m_stateTimer.GetElapsedTime() > m_configuration->pressureHoldTime) {
                UpdateState(Swipe);
            }
        } else if (ratio < clickLevel) {
            UpdateState(FirstCoolDown);
        }
        break;
    case CoolDown:
        if (m_stateTimer.GetElapsedTime() > kCoolDownTime) {
            UpdateState(Idle);
        }
        break;
    case LongPress:
        if (ratio <= kLongPressReleaseRatio || pressure == 0.0f || m_fastTapCount >= kFastTapsToRelease) {
            UpdateState(CoolDown);
        }
        break;
    case FirstCoolDown:
        if (m_stateTimer.GetElapsedTime() > kFirstCoolDownTime) {
            UpdateState(Idle);
        }
        break;
    case Swipe:
        // With a click level of 0.7, a swipe releases when the ratio drops below 0.5. Otherwise,
        // after 0.3 s it becomes a long press without a new button report.
        if (static_cast<double>(ratio) < static_cast<double>(clickLevel) - kSwipeReleaseMargin ||
            m_fastTapCount >= kFastTapsToRelease) {
            UpdateState(CoolDown);
        } else if (m_stateTimer.GetElapsedTime() > kSwipeToLongPressTime) {
            UpdateState(LongPress);
        }
        break;
    default:
        break;
    }
    // The last pressure is stored after the state step, so the step still sees the previous
    // sample's value.
    m_userPressure.m_lastPressure = pressure;
}

void GesturePressureClicker::UpdateGesture(GestureType gesture)
{
    if (gesture != GestureType::MiddleTap && gesture != GestureType::IndexTap && gesture != GestureType::Thumb) {
        return;
    }
    if (gesture == GestureType::IndexTap && !m_highNorm) {
        // The count is taken before the increment, so with counts 0, 1, 2 the third tap switches
        // fast mode on. Each later tap while fast mode is on adds a fast tap and restarts the fast
        // mode timer.
        const int before = m_indexTapCount++;
        if (before >= kIndexTapsBeforeFastMode) {
            if (m_fastMode) {
                ++m_fastTapCount;
            }
            m_fastMode = true;
            m_fastModeTimer.Start();
        }
    }
    // Taps still count without a callback, but they never press.
    if (m_onButtonChanged && m_state == PressureHappend) {
        UpdateState(GestureHappend);
    }
}

void GesturePressureClicker::UpdateNorm(ImuNormPackageData& package)
{
    for (float value : package.values) {
        if (value > kHighNormValue) {
            const int before = m_highNormCount;
            // Without a button callback nothing resets the count; it must not overflow.
            if (m_highNormCount < INT_MAX) {
                ++m_highNormCount;
            }
            // Each high value from the twelfth on restarts the block timer, so the block lasts
            // until 0.2 s pass with no high value.
            if (before >= kHighNormValuesBeforeBlock) {
                m_highNorm = true;
                m_highNormTimer.Start();
            }
        }
        // A fling releases only a fresh press; a swipe or long press ignores it.
        if (value > kFlingValue && m_state == GestureHappend) {
            InfoMessage(m_logger) << "FLING Release: ";
            UpdateState(CoolDown);
        }
    }
}

} // namespace Tolva::Computation
