/*
 * Pairs a 32-bit surface with a software renderer that draws into it, so pictures can be made
 * without a window. Drawing goes through the renderer, while Pixel and SavePng read the surface
 * directly.
 */
#include "view/Offscreen.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "view/SdlLibrary.h"

namespace citydrive::view {

Offscreen::Offscreen(int width, int height) {
    surface_ = Sdl().SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_ == nullptr) {
        throw std::runtime_error(std::string("cannot make a picture: ") + Sdl().SDL_GetError());
    }
    renderer_ = Sdl().SDL_CreateSoftwareRenderer(surface_);
    if (renderer_ == nullptr) {
        // The destructor does not run when a constructor throws, so the surface must be freed
        // here.
        Sdl().SDL_FreeSurface(surface_);
        throw std::runtime_error(std::string("cannot make the software renderer: ") +
                                 Sdl().SDL_GetError());
    }
}

Offscreen::~Offscreen() {
    // The renderer draws into the surface, so it goes first.
    Sdl().SDL_DestroyRenderer(renderer_);
    Sdl().SDL_FreeSurface(surface_);
}

SDL_Color Offscreen::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) {
        return {0, 0, 0, 255};
    }
    // Rows are pitch bytes apart, which can be more than width times 4.
    const auto* row = static_cast<const Uint8*>(surface_->pixels) +
                      static_cast<std::ptrdiff_t>(y) * surface_->pitch;
    Uint32 value = 0;
    // Copies the four bytes of one pixel without assuming that the address suits a Uint32.
    std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof value);
    SDL_Color c;
    Sdl().SDL_GetRGBA(value, surface_->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

void Offscreen::SavePng(const std::filesystem::path& file) const {
    if (Sdl().IMG_SavePNG(surface_, file.string().c_str()) != 0) {
        throw std::runtime_error("cannot write " + file.string() + ": " + Sdl().SDL_GetError());
    }
}

}  // namespace citydrive::view
