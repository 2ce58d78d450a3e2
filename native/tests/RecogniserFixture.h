#pragma once

// The fixture of the recogniser tests: builds recognisers of one model that
// report into `reported`, and feeds them windows.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RecogniserTestParts.h"

namespace Tolva::Computation::Testing {

template <typename Recogniser, ModelType Model>
class RecogniserFixture : public ::testing::Test, protected RecogniserServices {
protected:
    // Initialised, with a gesture callback that collects into `into` (or `reported`).
    std::unique_ptr<Recogniser> Make(std::vector<GestureType>* into = nullptr)
    {
        auto recogniser = std::make_unique<Recogniser>(Model, logger, calibration, configuration, clicker);
        recogniser->Init();
        std::vector<GestureType>* target = into ? into : &reported;
        recogniser->SetOnGestureReadyCallBack([target](GestureType gesture) { target->push_back(gesture); });
        return recogniser;
    }

    void Feed(Recogniser& recogniser, const WindowOutputs& window)
    {
        recogniser.Compute({}, inputs, window.Build());
    }

    void Quiet(Recogniser& recogniser, int windows)
    {
        for (int i = 0; i < windows; ++i) {
            Feed(recogniser, WindowOutputs());
        }
    }

    // What a new recogniser on `hand` reports over `windows` confident windows
    // whose left logits sit at the left IndexTap centre and whose right logits
    // at the right Thumb centre.
    std::vector<GestureType> ReportsOnHand(HandType hand, int windows)
    {
        WindowOutputs window = Confident({});
        window.logitsLeft = ToFloats(Centre(HandType::Left, GestureType::IndexTap));
        window.logitsRight = ToFloats(Centre(HandType::Right, GestureType::Thumb));
        std::vector<GestureType> gestures;
        auto recogniser = Make(&gestures);
        recogniser->SetHand(hand);
        for (int i = 0; i < windows; ++i) {
            Feed(*recogniser, window);
        }
        return gestures;
    }

    std::vector<GestureType> reported;
    std::vector<float> inputs = std::vector<float>(750, 0.5f);
};

} // namespace Tolva::Computation::Testing
