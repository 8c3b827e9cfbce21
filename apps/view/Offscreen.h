#pragma once
#include <SDL.h>

#include <filesystem>

namespace citydrive::view {

// A picture in memory with a software renderer drawing into it: the view
// without any display, for screenshots and tests.
class Offscreen {
  public:
    // Throws when the surface or renderer cannot be made.
    Offscreen(int width, int height);
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;
    ~Offscreen();

    SDL_Renderer* renderer() const { return renderer_; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }
    // The colour drawn at a pixel (black outside the picture).
    SDL_Color Pixel(int x, int y) const;
    // Writes the picture as a PNG; throws on failure.
    void SavePng(const std::filesystem::path& file) const;

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

}  // namespace citydrive::view
