#include "ScreenshotCommand.h"

#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "BackendSession.h"
#include "GameRunner.h"
#include "PlayerJourney.h"
#include "SignInWiring.h"
#include "Transcript.h"
#include "WindowSize.h"
#include "game/LevelSelection.h"
#include "game/VehicleSelectionN.h"
#include "platform/engine/SceneManager.h"
#include "platform/http/HttpClient.h"
#include "scenes/BuildScenes.h"
#include "view/Offscreen.h"
#include "view/SceneView.h"
#include "view/ViewInput.h"

namespace citydrive {

namespace {
// After a click: time for a popup to open and the backend to answer it.
constexpr double kAfterClickSeconds = 1.5;
constexpr double kBackendSeconds = 20;
constexpr double kWaitForButtonSeconds = 30;

SDL_Event MouseButton(Uint32 type, const SDL_FRect& rect) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = static_cast<Sint32>(rect.x + rect.w * 0.5f);
    event.button.y = static_cast<Sint32>(rect.y + rect.h * 0.5f);
    return event;
}

bool OpenScene(const ScreenshotOptions& options, GameRunner& runner, std::ostream& err) {
    Engine& engine = runner.engine();
    if (options.scene == "start") {
        runner.Launch();
        return true;
    }
    if (options.scene == "menu") {
        if (options.loggedIn) {
            std::ostringstream lines;
            Transcript transcript(lines);
            PlayerJourney journey(runner, transcript);
            const auto credentials = PlayerJourney::FreshCredentials();
            const bool made =
                journey.OpenMainMenu() &&
                (journey.LoggedIn() || journey.Register(credentials.email, credentials.password));
            // careful: the journey watches the backend calls through the
            // shared client; later answers must not reach it once it is gone.
            HttpClient::Shared().SetObserver({});
            if (!made) {
                err << "citydrive screenshot: the account was not made:\n" << lines.str();
            }
            return made;
        }
        runner.Launch();
        if (!runner.RunUntil(
                [] {
                    return SceneManager::GetActiveScene().buildIndex() == scenes::kMainMenuScene;
                },
                30)) {
            err << "citydrive screenshot: the main menu did not open\n";
            return false;
        }
        return true;
    }
    LevelSelection::LevelNo = options.level;
    VehicleSelectionN::_index = options.vehicle;
    engine.LoadNow(scenes::kLevelScene);
    return true;
}
}  // namespace

int RunScreenshot(const ScreenshotOptions& options, std::ostream& err) {
    const auto size = WindowSize::Parse(options.size);
    if (!size) {
        err << "citydrive screenshot: --size takes WxH, each from 64 to 8192\n";
        return 2;
    }
    if (options.scene != "start" && options.scene != "menu" && options.scene != "level") {
        err << "citydrive screenshot: --scene takes start, menu or level\n";
        return 2;
    }
    if (options.level < 0 || options.level > 49 || options.vehicle < 0 || options.vehicle > 4 ||
        options.at < 0) {
        err << "citydrive screenshot: --level takes 0 to 49, --vehicle 0 to 4, --at a time from "
               "0\n";
        return 2;
    }
    const std::string font = view::Painter::FindFont();
    if (font.empty()) {
        err << "citydrive screenshot: no font found (install fonts-dejavu-core or set "
               "CITYDRIVE_FONT)\n";
        return 1;
    }
    try {
        BackendSession session({options.backend, options.dataDir});
        ConnectSignIn(session);
        GameRunner runner;
        Engine& engine = runner.engine();
        view::Offscreen picture(size->width, size->height);
        view::SceneView view(picture.renderer(), font);
        view::ViewInput input(view);
        // Runs game time with the view watching every frame, as on a screen.
        auto run = [&](double seconds) {
            const double until = engine.unscaledTime() + seconds;
            runner.RunUntil(
                [&] {
                    view.Observe(engine);
                    return engine.unscaledTime() >= until;
                },
                seconds + 1);
        };
        if (!OpenScene(options, runner, err)) {
            return 1;
        }
        run(options.at);
        for (const std::string& name : options.clicks) {
            // As a person would, wait for the button to show before pressing it.
            const view::UiItem* item = nullptr;
            runner.RunUntil(
                [&] {
                    view.Observe(engine);
                    view.LayOut(engine, size->width, size->height);
                    item = view.Find(name);
                    return item != nullptr && item->kind == view::UiItem::Kind::Button &&
                           item->enabled;
                },
                kWaitForButtonSeconds);
            view.LayOut(engine, size->width, size->height);
            item = view.Find(name);
            if (item != nullptr && (item->rect.y < 0 || item->rect.y + item->rect.h >
                                                            static_cast<float>(size->height))) {
                // Below the window's edge: scrolled into sight, as a person would.
                view.Scroll(item->rect.y - static_cast<float>(size->height) / 3);
                view.LayOut(engine, size->width, size->height);
                item = view.Find(name);
            }
            if (item == nullptr || item->kind != view::UiItem::Kind::Button) {
                err << "citydrive screenshot: no button \"" << name << "\" is shown\n";
                return 1;
            }
            const SDL_FRect rect = item->rect;
            input.Feed(engine, MouseButton(SDL_MOUSEBUTTONDOWN, rect));
            input.Feed(engine, MouseButton(SDL_MOUSEBUTTONUP, rect));
            run(kAfterClickSeconds);
            runner.RunUntil(
                [&] {
                    view.Observe(engine);
                    return HttpClient::Shared().Idle();
                },
                kBackendSeconds);
        }
        view.Draw(engine, size->width, size->height);
        picture.SavePng(options.out);
    } catch (const std::exception& e) {
        err << "citydrive screenshot: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

void AddScreenshotCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<ScreenshotOptions>();
    CLI::App* shot = app.add_subcommand("screenshot", "Render the game off-screen and write a PNG");
    shot->add_option("--out", options->out, "PNG file to write")->required();
    shot->add_option("--scene", options->scene, "start, menu or level (default menu)");
    shot->add_option("--level", options->level, "Level of the level scene, 0 to 49 (default 0)");
    shot->add_option("--vehicle", options->vehicle,
                     "Vehicle of the level scene, 0 to 4 (default 0)");
    shot->add_option("--at", options->at, "Game seconds to run the scene first (default 2)");
    shot->add_option("--size", options->size, "Picture size WxH (default 1280x720)");
    shot->add_option("--click", options->clicks, "Press this button first (repeatable, in order)");
    shot->add_flag("--logged-in", options->loggedIn,
                   "Register a fresh account through the screens first");
    shot->add_option("--backend", options->backend,
                     "Address of a running backend (default: start one here)");
    shot->add_option("--data-dir", options->dataDir,
                     "Device data folder (default: a fresh temporary one)");
    shot->callback([&exitCode, options] { exitCode = RunScreenshot(*options, std::cerr); });
}

}  // namespace citydrive
