/*
 * Works the interface by running engine frames until a polled condition holds and then acting on
 * an object found by name. RunUntil is the loop beneath each wait, and what it waits for is looked
 * up afresh at every check, so objects may appear or go while it runs. Type is the exception and
 * expects its field to be there already. Failed steps pass through Fail, whose reason stays in
 * failure_ until the next failure replaces it; success does not clear it.
 */
#include "platform/ui/ScreenDriver.h"

#include <fmt/format.h>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace citydrive {

namespace {
// Settle compares with a strict "greater than", so it takes six quiet checks in a row, not five.
constexpr int kQuietFramesToSettle = 5;
}  // namespace

// The constant false lets callers write `done || Fail(...)` and return the result.
bool ScreenDriver::Fail(std::string why) {
    failure_ = std::move(why);
    return false;
}

// The condition is tested before the clock, so one that already holds costs no frame, and a wait
// of zero seconds still gets one test.
bool ScreenDriver::RunUntil(const std::function<bool()>& condition, double seconds) {
    const double until = engine_.unscaledTime() + seconds;
    while (!engine_.QuitRequested() && !condition()) {
        if (engine_.unscaledTime() >= until) {
            return false;
        }
        engine_.RunFrame();
    }
    return !engine_.QuitRequested();
}

bool ScreenDriver::IsShown(std::string_view name) { return GameObject::Find(name) != nullptr; }

std::string ScreenDriver::TextOf(std::string_view name) {
    GameObject* object = GameObject::Find(name);
    Text* text = object != nullptr ? object->GetComponent<Text>() : nullptr;
    return text != nullptr ? text->text : std::string();
}

bool ScreenDriver::WaitShown(std::string_view name, double seconds) {
    if (!RunUntil([&] { return IsShown(name); }, seconds)) {
        return Fail(fmt::format("\"{}\" never showed", name));
    }
    // The extra frame may itself close the object, hence the second look.
    engine_.RunFrame();
    return IsShown(name) || Fail(fmt::format("\"{}\" closed as soon as it showed", name));
}

bool ScreenDriver::Click(std::string_view name, double seconds) {
    Button* button = nullptr;
    const bool ready = RunUntil(
        [&] {
            GameObject* object = GameObject::Find(name);
            button = object != nullptr ? object->GetComponent<Button>() : nullptr;
            return button != nullptr && button->isActiveAndEnabled() && button->interactable;
        },
        seconds);
    if (!ready) {
        return Fail(fmt::format("the button \"{}\" never showed", name));
    }
    // No frame runs between the last check and this press, so the pointer that the check stored is
    // still the current one.
    return button->Click() || Fail(fmt::format("the button \"{}\" did not take the click", name));
}

bool ScreenDriver::Type(std::string_view field, const std::string& text) {
    GameObject* object = GameObject::Find(field);
    InputField* input = object != nullptr ? object->GetComponent<InputField>() : nullptr;
    if (input == nullptr) {
        return Fail(fmt::format("the field \"{}\" is not shown", field));
    }
    input->Type(text);
    return true;
}

bool ScreenDriver::Slide(std::string_view name, float value, double seconds) {
    Slider* slider = nullptr;
    const bool ready = RunUntil(
        [&] {
            GameObject* object = GameObject::Find(name);
            slider = object != nullptr ? object->GetComponent<Slider>() : nullptr;
            return slider != nullptr && slider->isActiveAndEnabled();
        },
        seconds);
    if (!ready) {
        return Fail(fmt::format("the slider \"{}\" never showed", name));
    }
    slider->SetValue(value);
    return true;
}

bool ScreenDriver::WaitForBackend(double seconds) {
    return RunUntil(networkIdle_, seconds) || Fail("a backend call got no answer in time");
}

bool ScreenDriver::Settle(double seconds) {
    int quietFrames = 0;
    const bool settled = RunUntil(
        [&] {
            // One busy check starts the count over: after three quiet checks and a busy one, six
            // more quiet ones are needed.
            quietFrames = networkIdle_() ? quietFrames + 1 : 0;
            return quietFrames > kQuietFramesToSettle;
        },
        seconds);
    return settled || Fail("the backend calls never settled");
}

}  // namespace citydrive
