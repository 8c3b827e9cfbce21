/*
 * Plays the game in an SDL window. RunWindow checks the options and the display, starts the
 * backend session, loads SDL, and then loops over events, one engine frame and one drawn picture
 * until the window is closed or the game asks to quit. KeptSession decides which folders carry the
 * game over to the next run. SDL is reached through a table of loaded functions, and its window
 * and renderer are released by hand after the loop.
 */
#include "WindowCommand.h"

#include <SDL.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "BackendSession.h"
#include "GameRunner.h"
#include "SignInWiring.h"
#include "Transcript.h"
#include "WindowSize.h"
#include "WindowTrace.h"
#include "platform/engine/Clock.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/StoreError.h"
#include "view/SceneView.h"
#include "view/SdlLibrary.h"
#include "view/ViewInput.h"

namespace citydrive {

namespace {
// A variable set to an empty string counts as not set.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// A person's game continues where it stopped: the device's folder is kept,
// and so, without --backend, is the local backend's database beside it.
std::optional<BackendSession::Options> KeptSession(const WindowOptions& options,
                                                   std::ostream& err) {
    BackendSession::Options session{options.backend, options.dataDir};
    if (session.dataDir.empty()) {
        try {
            // The default folder may not be determinable; the StoreError then becomes a message
            // and an empty result, which RunWindow turns into status 2.
            session.dataDir = PreferenceStore::DefaultDataDir();
        } catch (const StoreError& error) {
            err << "citydrive window: " << error.what() << "\n";
            return std::nullopt;
        }
    }
    // A data folder /tmp/a gives the local backend /tmp/a/backend. With --backend the field stays
    // unset.
    if (options.backend.empty()) {
        session.backendDir = session.dataDir / "backend";
    }
    session.fresh = options.fresh;
    return session;
}
}  // namespace

int RunWindow(const WindowOptions& options, std::ostream& err) {
    const auto size = WindowSize::Parse(options.size);
    if (!size) {
        err << "citydrive window: --size takes WxH, each from 64 to 8192\n";
        return 2;
    }
    // Without a display the window would run unseen until killed.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("SDL_VIDEODRIVER")) {
        err << "citydrive window: no display to open a window on (DISPLAY and WAYLAND_DISPLAY "
               "are unset); `citydrive screenshot` draws without one\n";
        return 2;
    }
    const std::string font = view::Painter::FindFont();
    if (font.empty()) {
        err << "citydrive window: no font found (install fonts-dejavu-core or set "
               "CITYDRIVE_FONT)\n";
        return 1;
    }
    // Bad input is refused before a library or a backend starts.
    const auto kept = KeptSession(options, err);
    // A missing `kept` gives a null session without starting anything; its message has already
    // been written by KeptSession.
    const std::unique_ptr<BackendSession> session =
        kept ? BackendSession::StartFor("window", *kept, err) : nullptr;
    if (session == nullptr) {
        return 2;
    }
    // A pointer, because a reference could not be set inside the try and used after it.
    const view::SdlLibrary* loaded = nullptr;
    try {
        loaded = &view::Sdl();
    } catch (const std::exception& e) {
        err << "citydrive window: " << e.what() << "\n";
        return 1;
    }
    const view::SdlLibrary& sdl = *loaded;
    if (sdl.SDL_Init(SDL_INIT_VIDEO) != 0) {
        err << "citydrive window: no display to open a window on: " << sdl.SDL_GetError() << "\n";
        return 2;
    }
    int status = 0;
    // Declared outside the try so that the cleanup below can reach them after an exception. The
    // view and the runner live inside it and are gone before the renderer is destroyed.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    try {
        Transcript transcript(std::cout);
        ConnectSignIn(*session);
        transcript.Line(session->Description());

        SDL_DisplayMode mode{};
        // Falls back to 60 when the display mode cannot be read or reports no rate. A 144 Hz
        // display gives a frame of 1/144 s, about 6.9 ms.
        const int rate = sdl.SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0
                             ? mode.refresh_rate
                             : 60;
        window = sdl.SDL_CreateWindow("citydrive", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      size->width, size->height, SDL_WINDOW_RESIZABLE);
        if (window == nullptr) {
            throw std::runtime_error(std::string("cannot open a window: ") + sdl.SDL_GetError());
        }
        renderer = sdl.SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer == nullptr) {
            // Software drawing is the second choice, for machines where an accelerated renderer
            // cannot be created.
            renderer = sdl.SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (renderer == nullptr) {
            throw std::runtime_error(std::string("cannot draw in the window: ") +
                                     sdl.SDL_GetError());
        }

        // The real clock, one frame a refresh of the display.
        GameRunner runner(std::make_unique<RealClock>(1.0 / rate));
        // Attached before Launch, so the first scene is noted too. The transcript is declared
        // before the runner and therefore outlives the engine that calls it.
        transcript.FollowScenes(runner.engine());
        Engine& engine = runner.engine();
        view::SceneView view(renderer, font);
        view::ViewInput input(view);
        WindowTrace trace;
        runner.Launch();
        sdl.SDL_StartTextInput();
        bool open = true;
        while (open && !engine.QuitRequested()) {
            SDL_Event event;
            // Empties the event queue before the frame, so the frame acts on the latest input. A
            // quit event ends the outer loop after the current pass is finished.
            while (sdl.SDL_PollEvent(&event) != 0) {
                if (event.type == SDL_QUIT) {
                    open = false;
                }
                input.Feed(engine, event);
            }
            // Driving is applied once per frame, after the events, so it reflects the input state
            // they leave behind.
            input.ApplyDriving(engine);
            engine.RunFrame();
            view.Observe(engine);
            int w = 0;
            int h = 0;
            // Asked again for each frame because the window can be resized.
            sdl.SDL_GetRendererOutputSize(renderer, &w, &h);
            view.Draw(engine, w, h);
            sdl.SDL_RenderPresent(renderer);
            if (options.trace) {
                // Runs after the draw, so the trace describes the controls as they were just
                // drawn.
                trace.AfterFrame(view, transcript);
            }
        }
        sdl.SDL_StopTextInput();
    } catch (const std::exception& e) {
        err << "citydrive window: " << e.what() << "\n";
        status = 1;
    }
    // Either pointer is null if the setup failed before creating it. The renderer goes before its
    // window, and SDL itself is shut down last.
    if (renderer != nullptr) {
        sdl.SDL_DestroyRenderer(renderer);
    }
    if (window != nullptr) {
        sdl.SDL_DestroyWindow(window);
    }
    sdl.SDL_Quit();
    return status;
}

// The options are shared with the callback, which runs during parsing, after this function has
// returned. The status goes out through `exitCode`, held by reference.
void AddWindowCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<WindowOptions>();
    CLI::App* win =
        app.add_subcommand("window", "Play the game in a window with mouse and keyboard");
    win->add_option("--backend", options->backend,
                    "Address of a running backend (default: start one here)");
    win->add_option("--data-dir", options->dataDir,
                    "Device data folder, kept for the next run (default: $XDG_DATA_HOME/citydrive "
                    "or ~/.local/share/citydrive); without --backend the local backend keeps its "
                    "database in its folder \"backend\"");
    win->add_option("--size", options->size, "Window size WxH (default 1280x720)");
    win->add_flag("--fresh", options->fresh,
                  "Start over: forget the device's account and progress and the local backend");
    win->add_flag("--trace", options->trace,
                  "Write the drawn controls with their rectangles and the vehicle's place to the "
                  "transcript, for driving the window from a script");
    win->callback([&exitCode, options] { exitCode = RunWindow(*options, std::cerr); });
}

}  // namespace citydrive
