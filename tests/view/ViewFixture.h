/*
 * Lets tests play the game without a window: the view draws into an off-screen picture, and mouse,
 * keys and text arrive as SDL events through ViewInput. Frame passes the driving keys on, runs the
 * engine once and then lets the view observe the result. Drawing is a separate step, so Draw must
 * come before a test looks up an item or reads a pixel.
 */
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/Gameplay.h"
#include "game/LevelSelection.h"
#include "game/VehicleSelectionN.h"
#include "scenes/BuildScenes.h"
#include "support/EngineFixture.h"
#include "view/Offscreen.h"
#include "view/SceneView.h"
#include "view/ViewInput.h"

namespace citydrive::testing {

// The view drawing off-screen into a small picture, with a person's mouse
// and keyboard as SDL events.
class ViewFixture : public EngineFixture {
  protected:
    // The same size goes to the picture and to Draw, so an item's rectangle can be used directly
    // as pixel positions.
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 450;

    ViewFixture()
        : picture(kWidth, kHeight),
          view(std::make_unique<view::SceneView>(picture.renderer(), FontOrFail())),
          input(*view) {}
    ~ViewFixture() override {
        // The view's handles go before the engine that owns their objects.
        view.reset();
    }

    // Runs while the members are being built and must return a value, so it can only record the
    // failure and carry on with an empty path.
    static std::string FontOrFail() {
        const std::string font = view::Painter::FindFont();
        EXPECT_FALSE(font.empty()) << "no font installed (fonts-dejavu-core)";
        return font;
    }

    // One frame of the game as a screen shows it.
    void Frame() {
        input.ApplyDriving(*engine);
        engine->RunFrame();
        view->Observe(*engine);
    }
    // Counts the engine's unscaled time, not the wall clock, in whole frames. It may run slightly
    // past the mark, and zero seconds runs no frame.
    void RunFor(double seconds) {
        const double until = engine->unscaledTime() + seconds;
        while (engine->unscaledTime() < until) {
            Frame();
        }
    }
    void Draw() { view->Draw(*engine, kWidth, kHeight); }

    // The level scene playing `level` with the first vehicle.
    void LoadLevel(int level) {
        scenes::RegisterBuildScenes();
        // Level and vehicle are static choices, set before the load so that the scene starts with
        // them.
        LevelSelection::LevelNo = level;
        VehicleSelectionN::_index = 0;
        engine->LoadNow(scenes::kLevelScene);
        game = engine->FindObjectOfType<Gameplay>();
        ASSERT_NE(game, nullptr);
    }

    void Click(float x, float y) {
        Mouse(SDL_MOUSEBUTTONDOWN, x, y);
        Mouse(SDL_MOUSEBUTTONUP, x, y);
    }
    // Clicks the middle of the object's drawn rectangle; false when it is not drawn.
    bool ClickDrawn(const std::string& name) {
        // Draws first, so the click lands where the object is now and not where an earlier drawing
        // had it.
        Draw();
        const view::UiItem* item = view->Find(name);
        if (item == nullptr) {
            return false;
        }
        Click(item->rect.x + item->rect.w / 2, item->rect.y + item->rect.h / 2);
        return true;
    }
    // Motion and button events keep their position in different parts of the SDL event, hence the
    // two branches. Fractions are cut off, so 100.9 becomes 100.
    void Mouse(Uint32 type, float x, float y) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = static_cast<Sint32>(x);
            event.motion.y = static_cast<Sint32>(y);
        } else {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = static_cast<Sint32>(x);
            event.button.y = static_cast<Sint32>(y);
        }
        input.Feed(*engine, event);
    }
    // No modifier is set; a test that needs Shift builds its own event.
    void Key(SDL_Keycode key, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.type = event.type;
        event.key.keysym.sym = key;
        input.Feed(*engine, event);
    }
    void Type(const std::string& text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // Text longer than the event's fixed buffer is cut to fit and still ends in a null.
        SDL_strlcpy(event.text.text, text.c_str(), sizeof(event.text.text));
        input.Feed(*engine, event);
    }

    // Visits the object and everything below it, depth first.
    static void Walk(GameObject& o, const std::function<void(GameObject&)>& visit) {
        // The parent comes before its children, and inactive objects are visited too.
        visit(o);
        for (int i = 0; i < o.transform().childCount(); ++i) {
            Walk(o.transform().GetChild(i).gameObject(), visit);
        }
    }

    const view::UiItem* Drawn(const std::string& name) const { return view->Find(name); }
    SDL_Color PixelAt(SDL_FPoint p) const {
        return picture.Pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // Alpha is ignored and the limit is inclusive: at 24, a red of 52 matches 76 but not 77.
    static bool Near(SDL_Color a, SDL_Color b, int tolerance = 24) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }
    // Whether the drawn rectangle holds pixels near this colour.
    bool HoldsColour(const SDL_FRect& r, SDL_Color colour) const {
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y) {
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
                if (Near(picture.Pixel(x, y), colour, 40)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Members are built in this order: the view needs the picture's renderer, and the input needs
    // the view.
    view::Offscreen picture;
    std::unique_ptr<view::SceneView> view;
    view::ViewInput input;
    // Null until LoadLevel has found it in the level scene.
    Gameplay* game = nullptr;
};

}  // namespace citydrive::testing
