#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <string>

#include "platform/engine/Math.h"

namespace citydrive::view {

// Size of a drawn text in pixels.
struct TextSize {
    int w = 0;
    int h = 0;
};

// Shapes and text on one SDL renderer, all alpha-blended. Rotated shapes go
// through the renderer's geometry call, which the software renderer also has.
class Painter {
  public:
    // Opens the font at `fontPath`; throws when it cannot.
    Painter(SDL_Renderer* renderer, const std::string& fontPath);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    ~Painter();

    // The font the view uses: $CITYDRIVE_FONT, else Debian's DejaVu Sans.
    // Empty when none is installed.
    static std::string FindFont();

    SDL_Renderer* renderer() const { return renderer_; }

    void Clear(SDL_Color color);
    void FillRect(const SDL_FRect& rect, SDL_Color color);
    void Outline(const SDL_FRect& rect, SDL_Color color, float thickness = 1);
    // A rectangle `width` across and `length` long, centred on `center`,
    // its length turned `degrees` clockwise from screen up.
    void FillTurned(SDL_FPoint center, float width, float length, float degrees, SDL_Color color);
    void FillCircle(SDL_FPoint center, float radius, SDL_Color color);
    void Ring(SDL_FPoint center, float radius, float thickness, SDL_Color color);
    // A rectangle with its corners rounded by `radius`.
    void FillRounded(const SDL_FRect& rect, float radius, SDL_Color color);

    TextSize Measure(const std::string& text, int size, bool bold = false);
    void DrawText(const std::string& text, int size, SDL_FPoint topLeft, SDL_Color color,
                  bool bold = false);
    // Centred in the rectangle, clipped to it.
    void DrawTextIn(const std::string& text, int size, const SDL_FRect& rect, SDL_Color color,
                    bool bold = false);

    static SDL_Color ToSdl(const Color& color, float alpha = 1);

  private:
    struct Drawn {
        SDL_Texture* texture = nullptr;
        int w = 0;
        int h = 0;
    };
    TTF_Font* FontOfSize(int size, bool bold = false);
    // The text rendered once and kept: a screen shows the same texts frame
    // after frame.
    const Drawn* Rendered(const std::string& text, int size, SDL_Color color, bool bold);
    void ForgetRendered();

    SDL_Renderer* renderer_;
    std::string fontPath_;
    // By size, bold ones at negative sizes.
    std::map<int, TTF_Font*> fonts_;
    std::map<std::string, Drawn> rendered_;
};

}  // namespace citydrive::view
