/*
 * Renders one picture of the game without a display. RunScreenshot checks its options, starts a
 * backend session and a runner, and lets OpenScene bring up the start, menu or level scene. It
 * then runs game time, presses the requested buttons in order, and draws and saves the PNG. Time
 * passes through the runner's frames, and the view has to observe the engine and be laid out
 * before a button can be found and pressed.
 */
#include "ScreenshotCommand.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "Autopilot.h"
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
// Upper limit on the wait for the shared HTTP client to go idle after a click; reaching it is not
// treated as an error.
constexpr double kBackendSeconds = 20;
// Upper limit on the wait for a button to be both shown and enabled.
constexpr double kWaitForButtonSeconds = 30;
// Longer than any level takes to drive.
constexpr double kMostSeconds = 3600;

// Why `path` cannot be written, found before anything is drawn; empty when
// it can. A file made only to find out is removed again.
std::string CannotWrite(const std::string& path) {
    // Noted before the open, because mode "ab" creates a missing file. The same mode leaves the
    // content of an existing picture untouched.
    const bool existed = std::filesystem::exists(path);
    std::FILE* probe = std::fopen(path.c_str(), "ab");
    if (probe == nullptr) {
        return std::strerror(errno);
    }
    std::fclose(probe);
    // Just the file created by this probe is removed; one that was there before stays.
    if (!existed) {
        std::filesystem::remove(path);
    }
    return "";
}

// The shown button a person means: its object name or the caption on it.
const view::UiItem* ShownButton(const view::SceneView& view, const std::string& wanted) {
    // An object name beats a caption: a name match returns at once, while the first caption match
    // is kept until the whole list has been searched. The result is null when neither matches.
    const view::UiItem* byCaption = nullptr;
    for (const view::UiItem& item : view.ui()) {
        if (item.kind != view::UiItem::Kind::Button) {
            continue;
        }
        if (item.name == wanted) {
            return &item;
        }
        if (byCaption == nullptr && item.text == wanted) {
            byCaption = &item;
        }
    }
    return byCaption;
}

// Used in the error for a button that was not found, so the person sees which names would work.
// Two buttons give a list such as: Play ("PLAY"), Exit ("QUIT").
std::string ShownButtons(const view::SceneView& view) {
    std::string list;
    for (const view::UiItem& item : view.ui()) {
        if (item.kind == view::UiItem::Kind::Button) {
            list += fmt::format("{}{} (\"{}\")", list.empty() ? "" : ", ", item.name, item.text);
        }
    }
    return list.empty() ? "none" : list;
}

SDL_Event MouseButton(Uint32 type, const SDL_FRect& rect) {
    // Zeroed first, so the fields not set below have defined values.
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    // Aims at the middle of the rectangle, cut to a whole pixel: x 100 with width 45 gives 122.5,
    // so 122.
    event.button.x = static_cast<Sint32>(rect.x + rect.w * 0.5f);
    event.button.y = static_cast<Sint32>(rect.y + rect.h * 0.5f);
    return event;
}

// Returns false after writing the reason to `err`. A scene other than "start" or "menu" is taken
// as the level, so the name must have been checked by the caller.
bool OpenScene(const ScreenshotOptions& options, GameRunner& runner, std::ostream& err) {
    Engine& engine = runner.engine();
    if (options.scene == "start") {
        runner.Launch();
        return true;
    }
    if (options.scene == "menu") {
        if (options.loggedIn) {
            // The journey's transcript is collected in memory and shown just when it fails, as the
            // explanation.
            std::ostringstream lines;
            Transcript transcript(lines);
            PlayerJourney journey(runner, transcript);
            const auto credentials = PlayerJourney::FreshCredentials();
            // The chain stops at the first failure. Once the menu is open, an account already
            // logged in is enough; otherwise an empty e-mail registers the fresh credentials and a
            // given one logs in. The command line has no option for the e-mail, so that path is
            // for direct callers of RunScreenshot.
            const bool made =
                journey.OpenMainMenu() &&
                (journey.LoggedIn() ||
                 (options.email.empty() ? journey.Register(credentials.email, credentials.password)
                                        : journey.LogIn(options.email, options.password)));
            // careful: the journey watches the backend calls through the
            // shared client; later answers must not reach it once it is gone.
            HttpClient::Shared().SetObserver({});
            if (!made) {
                err << "citydrive screenshot: the account was not made:\n" << lines.str();
            }
            return made;
        }
        runner.Launch();
        // Launch does not leave the game at the main menu at once, so frames run until that scene
        // is active, for at most 30 seconds.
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
    // The choice lives in static fields and is set before the load, so it is in place when the
    // level scene starts.
    LevelSelection::LevelNo = options.level;
    VehicleSelectionN::_index = options.vehicle;
    engine.LoadNow(scenes::kLevelScene);
    if (options.complete) {
        std::ostringstream lines;
        Transcript transcript(lines);
        // The transcript goes to memory, as in the menu branch, and is printed if the autopilot
        // does not finish.
        if (!Autopilot::PlayLevel(runner, transcript).completed) {
            err << "citydrive screenshot: the level was not completed:\n" << lines.str();
            return false;
        }
    }
    return true;
}
}  // namespace

// Status 2 means refused options, 1 a failure of the environment or the run, and 0 a written
// picture. The checks come before the session, so bad input does not start a backend.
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
    if (options.level < 0 || options.level > 49) {
        err << "citydrive screenshot: --level takes 0 to 49\n";
        return 2;
    }
    if (options.vehicle < 0 || options.vehicle > 4) {
        err << "citydrive screenshot: --vehicle takes 0 to 4\n";
        return 2;
    }
    if (options.complete && options.scene != "level") {
        err << "citydrive screenshot: --complete drives a level: it takes the level scene\n";
        return 2;
    }
    // The scene runs as fast as the processor allows: an unbounded time
    // (or nan, which no comparison ends) would never return.
    if (!std::isfinite(options.at) || options.at < 0 || options.at > kMostSeconds) {
        err << fmt::format("citydrive screenshot: --at takes game seconds from 0 to {}\n",
                           kMostSeconds);
        return 2;
    }
    // Placed after the other option checks because it touches the disk.
    if (const std::string why = CannotWrite(options.out); !why.empty()) {
        err << "citydrive screenshot: cannot write --out " << options.out << ": " << why << "\n";
        return 2;
    }
    const std::string font = view::Painter::FindFont();
    if (font.empty()) {
        err << "citydrive screenshot: no font found (install fonts-dejavu-core or set "
               "CITYDRIVE_FONT)\n";
        return 1;
    }
    try {
        // The order of these objects matters. The sign-in is connected before the game runs, and
        // destruction goes in reverse: the input before the view it refers to, the view before the
        // picture whose renderer it uses, and the runner before the session.
        BackendSession session({options.backend, options.dataDir});
        ConnectSignIn(session);
        GameRunner runner;
        Engine& engine = runner.engine();
        view::Offscreen picture(size->width, size->height);
        view::SceneView view(picture.renderer(), font);
        view::ViewInput input(view);
        // Runs game time with the view watching every frame, as on a screen.
        auto run = [&](double seconds) {
            // Measured on the engine's unscaled clock. From time 5, run(2) ends at 7; the limit of
            // 3 seconds passed below leaves a second of slack, so the condition normally ends the
            // wait.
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
            // Compared after the wait: if the clock has not moved, the button was already there
            // and needs no extra frame.
            const double looked = engine.unscaledTime();
            // The outcome is not tested here; a button that has not appeared within the limit
            // leads to the null check further down.
            runner.RunUntil(
                [&] {
                    view.Observe(engine);
                    view.LayOut(engine, size->width, size->height);
                    item = ShownButton(view, name);
                    return item != nullptr && item->enabled;
                },
                kWaitForButtonSeconds);
            // A button that just showed is on the screen for a frame before
            // a person can press it: its screen has started by then.
            if (engine.unscaledTime() > looked) {
                engine.RunFrame();
                view.Observe(engine);
            }
            // Laid out and looked up again, because the extra frame may have moved or removed the
            // button.
            view.LayOut(engine, size->width, size->height);
            item = ShownButton(view, name);
            if (item != nullptr && (item->rect.y < 0 || item->rect.y + item->rect.h >
                                                            static_cast<float>(size->height))) {
                // Below the window's edge: scrolled into sight, as a person would.
                view.Scroll(item->rect.y - static_cast<float>(size->height) / 3);
                view.LayOut(engine, size->width, size->height);
                item = ShownButton(view, name);
            }
            if (item == nullptr) {
                err << "citydrive screenshot: no button \"" << name
                    << "\" is shown; the buttons shown: " << ShownButtons(view) << "\n";
                return 1;
            }
            // Copied so that press and release hit the same point, whatever the press does to the
            // layout.
            const SDL_FRect rect = item->rect;
            input.Feed(engine, MouseButton(SDL_MOUSEBUTTONDOWN, rect));
            input.Feed(engine, MouseButton(SDL_MOUSEBUTTONUP, rect));
            run(kAfterClickSeconds);
            // A slow answer may outlast the fixed pause above, so frames go on until no HTTP call
            // is pending. The next click or the picture then sees the result.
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

// The status is passed out through `exitCode`, which the callback holds by reference, so that
// variable must outlive the parsing.
void AddScreenshotCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<ScreenshotOptions>();
    CLI::App* shot = app.add_subcommand("screenshot", "Render the game off-screen and write a PNG");
    shot->add_option("--out", options->out, "PNG file to write")->required();
    shot->add_option("--scene", options->scene, "start, menu or level (default menu)");
    shot->add_option("--level", options->level, "Level of the level scene, 0 to 49 (default 0)");
    shot->add_option("--vehicle", options->vehicle,
                     "Vehicle of the level scene, 0 to 4 (default 0)");
    shot->add_option("--at", options->at,
                     "Game seconds to run the scene first, 0 to 3600 (default 2)");
    shot->add_flag("--complete", options->complete,
                   "Drive the level to its end first (the level-complete panel)");
    shot->add_option("--size", options->size, "Picture size WxH (default 1280x720)");
    shot->add_option("--click", options->clicks,
                     "Press this button first, by its name or its caption (repeatable, in order)");
    shot->add_flag("--logged-in", options->loggedIn,
                   "Register a fresh account through the screens first");
    shot->add_option("--backend", options->backend,
                     "Address of a running backend (default: start one here)");
    shot->add_option("--data-dir", options->dataDir,
                     "Device data folder (default: a fresh temporary one)");
    shot->callback([&exitCode, options] { exitCode = RunScreenshot(*options, std::cerr); });
}

}  // namespace citydrive
