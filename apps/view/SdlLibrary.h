#pragma once
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

namespace citydrive::view {

// Every function of the window's libraries that the game calls.
#define CITYDRIVE_SDL_FUNCTIONS(X)    \
    X(SDL_Init)                       \
    X(SDL_Quit)                       \
    X(SDL_GetError)                   \
    X(SDL_GetCurrentDisplayMode)      \
    X(SDL_CreateWindow)               \
    X(SDL_DestroyWindow)              \
    X(SDL_CreateRenderer)             \
    X(SDL_CreateSoftwareRenderer)     \
    X(SDL_DestroyRenderer)            \
    X(SDL_GetRendererOutputSize)      \
    X(SDL_RenderPresent)              \
    X(SDL_StartTextInput)             \
    X(SDL_StopTextInput)              \
    X(SDL_PollEvent)                  \
    X(SDL_CreateRGBSurfaceWithFormat) \
    X(SDL_FreeSurface)                \
    X(SDL_GetRGBA)                    \
    X(SDL_SetRenderDrawBlendMode)     \
    X(SDL_SetRenderDrawColor)         \
    X(SDL_RenderClear)                \
    X(SDL_RenderFillRectF)            \
    X(SDL_RenderGeometry)             \
    X(SDL_CreateTextureFromSurface)   \
    X(SDL_DestroyTexture)             \
    X(SDL_SetTextureAlphaMod)         \
    X(SDL_RenderCopyF)                \
    X(SDL_RenderSetClipRect)

#define CITYDRIVE_TTF_FUNCTIONS(X) \
    X(TTF_Init)                    \
    X(TTF_Quit)                    \
    X(TTF_OpenFont)                \
    X(TTF_CloseFont)               \
    X(TTF_SetFontStyle)            \
    X(TTF_FontHeight)              \
    X(TTF_SizeUTF8)                \
    X(TTF_RenderUTF8_Blended)

#define CITYDRIVE_IMG_FUNCTIONS(X) X(IMG_SavePNG)

// The window's libraries, opened when a window or a picture is first asked
// for rather than at start-up: the headless commands never load them and
// the sixty-odd libraries they bring, which took half of the dynamic
// linker's start-up.
struct SdlLibrary {
// The argument is a name to declare, which parentheses would not leave one.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define CITYDRIVE_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    CITYDRIVE_SDL_FUNCTIONS(CITYDRIVE_SDL_MEMBER)
    CITYDRIVE_TTF_FUNCTIONS(CITYDRIVE_SDL_MEMBER)
    CITYDRIVE_IMG_FUNCTIONS(CITYDRIVE_SDL_MEMBER)
#undef CITYDRIVE_SDL_MEMBER
};

// The opened libraries, opened once for the process; throws
// std::runtime_error naming the library or function that is missing.
const SdlLibrary& Sdl();

}  // namespace citydrive::view
