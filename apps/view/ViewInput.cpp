/*
 * Turns SDL mouse and keyboard events into calls on the UI controls and the vehicle controller.
 * Feed sends each event to one handler; the mouse handlers look up what lies under the pointer in
 * the view's items, while keys go first to a focused field, then to focus moves and buttons, then
 * to driving and Escape. The focus itself lives in the view, whereas pressed_ ties a press to the
 * drags and the release that follow it. Driving keys only change held_ as events arrive;
 * ApplyDriving later turns that set into throttle, brake and steering, so events should be fed
 * before it runs.
 */
#include "view/ViewInput.h"

#include <algorithm>

#include "game/Gameplay.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/VehicleController.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ModalPanel.h"
#include "platform/ui/Slider.h"
#include "view/SceneView.h"

namespace citydrive::view {

namespace {
// Scroll distance in pixels for one unit of wheel movement: a wheel y of -2 scrolls the list by
// +96.
constexpr float kWheelStep = 48;

bool Held(const std::set<SDL_Keycode>& held, SDL_Keycode a, SDL_Keycode b) {
    return held.contains(a) || held.contains(b);
}

// Only keys listed here enter held_, so a key that ApplyDriving reads must also stand in this
// list.
bool IsDrivingKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_UP:
        case SDLK_DOWN:
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_w:
        case SDLK_a:
        case SDLK_s:
        case SDLK_d:
            return true;
        default:
            return false;
    }
}

// Drops the last code point of UTF-8 text.
void EraseLast(std::string& text) {
    // UTF-8 continuation bytes have 10 as their top two bits, so the loop pops them until it has
    // removed a lead byte or a plain ASCII one. For "é" (C3 A9), A9 goes and the loop runs on,
    // then C3 goes and it stops. Empty text stays empty.
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80) {
            break;
        }
    }
}
}  // namespace

void ViewInput::Feed(Engine& engine, const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                Press(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                Release(engine, static_cast<float>(event.button.x),
                        static_cast<float>(event.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            view_.SetPointer(
                SDL_FPoint{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
            if (dragging_) {
                Drag(static_cast<float>(event.motion.x));
            }
            break;
        case SDL_MOUSEWHEEL:
            // Wheel down shows what lies further down.
            view_.Scroll(static_cast<float>(-event.wheel.y) * kWheelStep);
            break;
        case SDL_TEXTINPUT:
            TypeText(event.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            Key(engine, event.key);
            break;
        default:
            break;
    }
}

void ViewInput::Press(float x, float y) {
    const UiItem* item = view_.ControlAt(x, y);
    GameObject* object = item != nullptr ? item->object.get() : nullptr;
    pressed_ = Handle<GameObject>::From(object);
    dragging_ = false;
    if (object == nullptr) {
        EndEdit();
        return;
    }
    if (item->kind == UiItem::Kind::Field) {
        // A press inside the field already being edited must not end its edit, or onEndEdit would
        // fire in the middle of typing.
        if (view_.focus() != object) {
            EndEdit();
        }
        if (item->enabled) {
            view_.SetFocus(object);
        }
        return;
    }
    // Ends any edit before the slider moves or the button's release clicks it, so listeners get
    // the finished text first.
    EndEdit();
    if (item->kind == UiItem::Kind::Slider) {
        dragging_ = true;
        Drag(x);
    }
}

void ViewInput::Release(Engine& /*engine*/, float x, float y) {
    dragging_ = false;
    GameObject* pressed = pressed_.get();
    // Cleared before the checks below, so a release that clicks nothing still leaves no old press
    // behind.
    pressed_.reset();
    const UiItem* item = view_.ControlAt(x, y);
    // A click is a press and a release on the same button, as on a phone.
    if (pressed == nullptr || item == nullptr || item->object.get() != pressed ||
        item->kind != UiItem::Kind::Button) {
        return;
    }
    if (Button* button = pressed->GetComponent<Button>()) {
        button->Click();
    }
}

void ViewInput::Drag(float x) {
    GameObject* pressed = pressed_.get();
    const UiItem* item = nullptr;
    // The item is looked up afresh on each move, because the slider's current rectangle is needed
    // to place the pointer along it.
    for (const UiItem& candidate : view_.ui()) {
        if (candidate.kind == UiItem::Kind::Slider && candidate.object.get() == pressed) {
            item = &candidate;
        }
    }
    Slider* slider = pressed != nullptr ? pressed->GetComponent<Slider>() : nullptr;
    if (item == nullptr || slider == nullptr || item->rect.w <= 0) {
        return;
    }
    // The share of the width left of the pointer, held to 0..1 when the drag runs past an end.
    // With a rect at x 100 and 200 wide, a pointer at 150 gives 0.25, which on a slider from 0 to
    // 10 sets 2.5.
    const float t = std::clamp((x - item->rect.x) / item->rect.w, 0.0f, 1.0f);
    slider->SetValue(slider->minValue + t * (slider->maxValue - slider->minValue));
}

void ViewInput::TypeText(const char* text) {
    GameObject* focus = view_.focus();
    InputField* field = focus != nullptr ? focus->GetComponent<InputField>() : nullptr;
    if (field == nullptr || !field->interactable || !focus->activeInHierarchy()) {
        return;
    }
    // Appending to the string tells nobody, so the label refresh and the change event must follow
    // by hand.
    field->text += text;
    field->ForceLabelUpdate();
    field->onValueChanged.Invoke(field->text);
}

void ViewInput::EndEdit() {
    GameObject* focus = view_.focus();
    // Focus is dropped before the listeners run, so a listener that sets a new focus keeps it. A
    // focused button just loses the focus, with no event.
    view_.SetFocus(nullptr);
    if (InputField* field = focus != nullptr ? focus->GetComponent<InputField>() : nullptr) {
        field->onEndEdit.Invoke(field->text);
    }
}

void ViewInput::Key(Engine& engine, const SDL_KeyboardEvent& key) {
    const SDL_Keycode k = key.keysym.sym;
    GameObject* focus = view_.focus();
    InputField* field = focus != nullptr && focus->activeInHierarchy()
                            ? focus->GetComponent<InputField>()
                            : nullptr;
    // Handled ahead of the field check: a driving key let go while a field has the keyboard must
    // still leave held_, or the vehicle would go on as if it were down.
    if (key.type == SDL_KEYUP) {
        held_.erase(k);
        return;
    }
    if (field != nullptr) {
        // The keyboard belongs to the field; the text itself comes as text input.
        if (k == SDLK_BACKSPACE && field->interactable) {
            EraseLast(field->text);
            field->ForceLabelUpdate();
            field->onValueChanged.Invoke(field->text);
        } else if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_TAB) {
            // On to the next field or button, as a form is filled in.
            EndEdit();
            // EndEdit has cleared the view's focus by now, so the pointer read at the top tells
            // FocusNext where to go on from.
            FocusNext(focus, (key.keysym.mod & KMOD_SHIFT) != 0);
        } else if (k == SDLK_ESCAPE) {
            EndEdit();
        }
        // Swallows every other key too, so typing "w" in a field does not press the throttle.
        return;
    }
    if (k == SDLK_TAB) {
        FocusNext(focus, (key.keysym.mod & KMOD_SHIFT) != 0);
        return;
    }
    // Key repeats are left out, so holding Enter clicks the button once.
    if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && key.repeat == 0 && focus != nullptr &&
        focus->activeInHierarchy()) {
        if (Button* button = focus->GetComponent<Button>(); button != nullptr) {
            button->Click();
            return;
        }
    }
    if (IsDrivingKey(k)) {
        held_.insert(k);
        return;
    }
    // A popup gets Escape before the pause toggle does. If none could be closed, the same press
    // goes on to pause or resume.
    if (k == SDLK_ESCAPE && key.repeat == 0 && CloseFrontPopup()) {
        return;
    }
    if (k == SDLK_ESCAPE && key.repeat == 0) {
        if (Gameplay* game = engine.FindObjectOfType<Gameplay>()) {
            const GameObject* pause = game->pause.get();
            if (pause != nullptr && pause->activeInHierarchy()) {
                game->Resume();
            } else {
                game->Pause();
            }
        }
    }
}

std::size_t ViewInput::FrontStart() const {
    const std::vector<UiItem>& items = view_.ui();
    // Searches from the end, since the veil drawn last belongs to the front popup: with veils at 4
    // and 9 the result is 9. The index runs one ahead because an unsigned count cannot go below 0.
    for (std::size_t i = items.size(); i > 0; --i) {
        if (items[i - 1].dim) {
            return i - 1;
        }
    }
    return 0;
}

void ViewInput::FocusNext(const GameObject* from, bool backwards) {
    // The enabled fields and buttons of what is in front, in their drawn order.
    std::vector<GameObject*> order;
    const std::vector<UiItem>& items = view_.ui();
    for (std::size_t i = FrontStart(); i < items.size(); ++i) {
        const UiItem& item = items[i];
        GameObject* object = item.object.get();
        if ((item.kind == UiItem::Kind::Button || item.kind == UiItem::Kind::Field) &&
            item.enabled && !item.toast && object != nullptr) {
            order.push_back(object);
        }
    }
    if (order.empty()) {
        view_.SetFocus(nullptr);
        return;
    }
    const auto at = std::find(order.begin(), order.end(), from);
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    std::ptrdiff_t next = 0;
    if (at != order.end()) {
        // Wraps at both ends. Stepping back adds n - 1 instead of taking 1 away, which keeps the
        // remainder from going negative: with three controls, back from 0 gives (0 + 2) % 3 = 2. A
        // start that is null or not in the list leads to the first control, or to the last when
        // going backwards.
        next = ((at - order.begin()) + (backwards ? n - 1 : 1)) % n;
    } else if (backwards) {
        next = n - 1;
    }
    view_.SetFocus(order[static_cast<std::size_t>(next)]);
}

bool ViewInput::CloseFrontPopup() {
    const std::vector<UiItem>& items = view_.ui();
    // The front popup's veil is the last one drawn.
    for (std::size_t i = FrontStart(); i + 1 < items.size(); ++i) {
        if (!items[i].dim) {
            continue;
        }
        // The popup's own box comes right after the veil.
        GameObject* popup = items[i + 1].object.get();
        const ModalPanel* modal = popup != nullptr ? popup->GetComponent<ModalPanel>() : nullptr;
        Button* close = modal != nullptr ? modal->close.get() : nullptr;
        // A front popup without a usable close button ends the search; popups beneath it are not
        // tried.
        if (close == nullptr || !close->interactable) {
            return false;
        }
        close->onClick.Invoke();
        return true;
    }
    return false;
}

void ViewInput::ApplyDriving(Engine& engine) const {
    Gameplay* game = engine.FindObjectOfType<Gameplay>();
    VehicleController* controller = game != nullptr ? game->vehicleController() : nullptr;
    if (controller == nullptr) {
        return;
    }
    // Each input is written on every call, zeros included, so letting go of a key brings its input
    // back to 0.
    controller->throttleInput = Held(held_, SDLK_UP, SDLK_w) ? 1.0f : 0.0f;
    controller->brakeInput = Held(held_, SDLK_DOWN, SDLK_s) ? 1.0f : 0.0f;
    const float left = Held(held_, SDLK_LEFT, SDLK_a) ? 1.0f : 0.0f;
    const float right = Held(held_, SDLK_RIGHT, SDLK_d) ? 1.0f : 0.0f;
    // Left alone gives -1, right alone 1, and both together cancel to 0.
    controller->steerInput = right - left;
}

}  // namespace citydrive::view
