/*
 * Holds a 32-bit picture in memory together with a software renderer that draws into it, so that
 * single pixels can be read back and the whole saved as a PNG. The constructor makes both SDL
 * objects or throws.
 */
#include "view/Offscreen.h"

#include <SDL_image.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace citydrive::view {

Offscreen::Offscreen(int width, int height) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_ == nullptr) {
        throw std::runtime_error(std::string("cannot make a picture: ") + SDL_GetError());
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (renderer_ == nullptr) {
        // The destructor does not run when a constructor throws, so the surface has to be freed
        // here.
        SDL_FreeSurface(surface_);
        throw std::runtime_error(std::string("cannot make the software renderer: ") +
                                 SDL_GetError());
    }
}

Offscreen::~Offscreen() {
    // The renderer draws into the surface, so it has to go first.
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
}

SDL_Color Offscreen::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) {
        return {0, 0, 0, 255};
    }
    // Rows are pitch bytes apart, which may be more than width * 4: with a pitch of 48, pixel (2,
    // 1) starts at byte 48 + 8 = 56.
    const auto* row = static_cast<const Uint8*>(surface_->pixels) +
                      static_cast<std::ptrdiff_t>(y) * surface_->pitch;
    Uint32 value = 0;
    SDL_memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof value);
    SDL_Color c;
    SDL_GetRGBA(value, surface_->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

void Offscreen::SavePng(const std::filesystem::path& file) const {
    if (IMG_SavePNG(surface_, file.string().c_str()) != 0) {
        throw std::runtime_error("cannot write " + file.string() + ": " + IMG_GetError());
    }
}

}  // namespace citydrive::view
