/*
 * Draws filled shapes and text through a renderer it borrows and does not own. Shapes are sent as
 * plain rectangles or as triangles with coloured corners. Text passes through two caches: fonts
 * opened per size and weight, and textures kept per text, size, weight and colour. Both are filled
 * on demand and released in the destructor, so the painter must be destroyed before its renderer.
 */
#include "view/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "view/SdlLibrary.h"

namespace citydrive::view {

namespace {
// A circle is really a polygon with this many sides. At radius 100 its flat edges fall at most
// about 0.63 pixels inside the true circle.
constexpr int kCircleSegments = 28;
// Texts kept rendered; past this many, all are let go and made again.
constexpr std::size_t kRenderedTexts = 1024;

SDL_Vertex Vertex(float x, float y, SDL_Color color) { return SDL_Vertex{{x, y}, color, {0, 0}}; }
}  // namespace

Painter::Painter(SDL_Renderer* renderer, const std::string& fontPath)
    : renderer_(renderer), fontPath_(fontPath) {
    if (Sdl().TTF_Init() != 0) {
        throw std::runtime_error(std::string("the font library did not start: ") +
                                 Sdl().SDL_GetError());
    }
    Sdl().SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Opening one size now makes a bad font path fail at construction instead of at the first
    // text. The font stays cached. On failure TTF_Quit is called by hand, since the destructor
    // will not run.
    if (FontOfSize(14) == nullptr) {
        Sdl().TTF_Quit();
        throw std::runtime_error("cannot open the font " + fontPath + ": " + Sdl().SDL_GetError());
    }
}

Painter::~Painter() {
    // Textures need the renderer alive, and fonts must be closed before the font library is shut
    // down.
    ForgetRendered();
    for (auto& [size, font] : fonts_) {
        Sdl().TTF_CloseFont(font);
    }
    Sdl().TTF_Quit();
}

std::string Painter::FindFont() {
    // An empty variable counts as unset. A chosen path is returned unchecked, so a wrong one shows
    // up as the constructor's exception.
    if (const char* chosen = std::getenv("CITYDRIVE_FONT"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/TTF/DejaVuSans.ttf"}) {
        std::error_code error;
        // The error_code form reports a failed lookup as false instead of throwing, and the search
        // goes on.
        if (std::filesystem::exists(path, error)) {
            return path;
        }
    }
    return {};
}

TTF_Font* Painter::FontOfSize(int size, bool bold) {
    // Clamping comes before the key is made, so sizes 100 and 120 share the font of size 96, and
    // bold 120 has key -96. Sizes stay positive here, so bold and plain keys cannot meet. A font
    // that fails to open is not stored, and the next call tries again.
    size = std::clamp(size, 6, 96);
    const int key = bold ? -size : size;
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        return it->second;
    }
    TTF_Font* font = Sdl().TTF_OpenFont(fontPath_.c_str(), size);
    if (font != nullptr) {
        if (bold) {
            // Style belongs to the font object, so bold needs its own copy; sharing one would turn
            // plain text bold as well.
            Sdl().TTF_SetFontStyle(font, TTF_STYLE_BOLD);
        }
        fonts_[key] = font;
    }
    return font;
}

SDL_Color Painter::ToSdl(const Color& color, float alpha) {
    auto channel = [](float v) {
        return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    // Opacity is multiplied in before the clamp, and channels are rounded: 0.5 becomes 128.
    return SDL_Color{channel(color.r), channel(color.g), channel(color.b),
                     channel(color.a * alpha)};
}

void Painter::Clear(SDL_Color color) {
    Sdl().SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, 255);
    Sdl().SDL_RenderClear(renderer_);
}

void Painter::FillRect(const SDL_FRect& rect, SDL_Color color) {
    Sdl().SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    Sdl().SDL_RenderFillRectF(renderer_, &rect);
}

void Painter::Outline(const SDL_FRect& rect, SDL_Color color, float thickness) {
    FillRect({rect.x, rect.y, rect.w, thickness}, color);
    FillRect({rect.x, rect.y + rect.h - thickness, rect.w, thickness}, color);
    // The sides start below the top edge and stop above the bottom one, so a translucent colour is
    // not blended twice at the corners.
    FillRect({rect.x, rect.y + thickness, thickness, rect.h - 2 * thickness}, color);
    FillRect({rect.x + rect.w - thickness, rect.y + thickness, thickness, rect.h - 2 * thickness},
             color);
}

void Painter::FillTurned(SDL_FPoint center, float width, float length, float degrees,
                         SDL_Color color) {
    const float radians = degrees * 3.14159265358979f / 180.0f;
    // Screen y grows downwards, so "up" is (0, -1) and clockwise turns it right.
    const SDL_FPoint ahead{std::sin(radians) * length * 0.5f, -std::cos(radians) * length * 0.5f};
    // The two vectors reach from the centre to the middle of the front edge and of the right edge.
    // At 90 degrees, with length 10 and width 4, they are (5, 0) and (0, 2).
    const SDL_FPoint side{std::cos(radians) * width * 0.5f, std::sin(radians) * width * 0.5f};
    const SDL_Vertex corners[4] = {
        Vertex(center.x + ahead.x - side.x, center.y + ahead.y - side.y, color),
        Vertex(center.x + ahead.x + side.x, center.y + ahead.y + side.y, color),
        Vertex(center.x - ahead.x + side.x, center.y - ahead.y + side.y, color),
        Vertex(center.x - ahead.x - side.x, center.y - ahead.y - side.y, color),
    };
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    Sdl().SDL_RenderGeometry(renderer_, nullptr, corners, 4, indices, 6);
}

void Painter::FillCircle(SDL_FPoint center, float radius, SDL_Color color) {
    std::vector<SDL_Vertex> vertices{Vertex(center.x, center.y, color)};
    std::vector<int> indices;
    for (int i = 0; i <= kCircleSegments; ++i) {
        const float a = 2 * 3.14159265358979f * static_cast<float>(i) / kCircleSegments;
        vertices.push_back(
            Vertex(center.x + std::cos(a) * radius, center.y + std::sin(a) * radius, color));
        if (i > 0) {
            // Vertex 0 is the centre and rim point i is vertex i + 1, so this joins the centre to
            // the previous and current points. The last rim point repeats the first and closes the
            // circle.
            indices.insert(indices.end(), {0, i, i + 1});
        }
    }
    Sdl().SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                             indices.data(), static_cast<int>(indices.size()));
}

void Painter::Ring(SDL_FPoint center, float radius, float thickness, SDL_Color color) {
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    // The radius is the outer edge and the thickness grows inwards; a thickness at or above the
    // radius gives a full disc.
    const float inner = std::max(0.0f, radius - thickness);
    for (int i = 0; i <= kCircleSegments; ++i) {
        const float a = 2 * 3.14159265358979f * static_cast<float>(i) / kCircleSegments;
        vertices.push_back(
            Vertex(center.x + std::cos(a) * radius, center.y + std::sin(a) * radius, color));
        vertices.push_back(
            Vertex(center.x + std::cos(a) * inner, center.y + std::sin(a) * inner, color));
        if (i > 0) {
            // Points are stored in pairs, outer then inner, so the previous pair starts here. Two
            // triangles fill the band between it and the current pair.
            const int o = 2 * (i - 1);
            indices.insert(indices.end(), {o, o + 1, o + 2, o + 1, o + 3, o + 2});
        }
    }
    Sdl().SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                             indices.data(), static_cast<int>(indices.size()));
}

TextSize Painter::Measure(const std::string& text, int size, bool bold) {
    TTF_Font* font = FontOfSize(size, bold);
    TextSize measured;
    if (font == nullptr) {
        return measured;
    }
    // Empty text has no width but keeps the height of a line.
    if (text.empty()) {
        measured.h = Sdl().TTF_FontHeight(font);
        return measured;
    }
    Sdl().TTF_SizeUTF8(font, text.c_str(), &measured.w, &measured.h);
    return measured;
}

void Painter::ForgetRendered() {
    // Pointers handed out earlier by Rendered are invalid after this.
    for (auto& [key, drawn] : rendered_) {
        Sdl().SDL_DestroyTexture(drawn.texture);
    }
    rendered_.clear();
}

const Painter::Drawn* Painter::Rendered(const std::string& text, int size, SDL_Color color,
                                        bool bold) {
    // Bold red "Go" at size 20 has the key "-20/255,0,0/Go". Alpha is left out because the texture
    // is made opaque and faded when drawn, so a fading text needs one entry, not one per step.
    std::string key = std::to_string(bold ? -size : size) + '/' + std::to_string(color.r) + ',' +
                      std::to_string(color.g) + ',' + std::to_string(color.b) + '/' + text;
    if (auto it = rendered_.find(key); it != rendered_.end()) {
        return &it->second;
    }
    TTF_Font* font = FontOfSize(size, bold);
    if (font == nullptr) {
        return nullptr;
    }
    SDL_Surface* surface =
        Sdl().TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{color.r, color.g, color.b, 255});
    if (surface == nullptr) {
        return nullptr;
    }
    SDL_Texture* texture = Sdl().SDL_CreateTextureFromSurface(renderer_, surface);
    const Drawn drawn{texture, surface->w, surface->h};
    Sdl().SDL_FreeSurface(surface);
    if (texture == nullptr) {
        return nullptr;
    }
    // Makes room before inserting, so the new entry survives and the returned pointer is good. Map
    // entries do not move on later insertions; the pointer lasts until the next clearing.
    if (rendered_.size() >= kRenderedTexts) {
        ForgetRendered();
    }
    return &rendered_.emplace(std::move(key), drawn).first->second;
}

void Painter::DrawText(const std::string& text, int size, SDL_FPoint topLeft, SDL_Color color,
                       bool bold) {
    if (text.empty()) {
        return;
    }
    const Drawn* drawn = Rendered(text, size, color, bold);
    if (drawn == nullptr) {
        return;
    }
    // The texture is shared by draws of differing opacity, so its alpha must be set each time.
    Sdl().SDL_SetTextureAlphaMod(drawn->texture, color.a);
    const SDL_FRect to{std::round(topLeft.x), std::round(topLeft.y), static_cast<float>(drawn->w),
                       static_cast<float>(drawn->h)};
    Sdl().SDL_RenderCopyF(renderer_, drawn->texture, nullptr, &to);
}

void Painter::DrawTextIn(const std::string& text, int size, const SDL_FRect& rect, SDL_Color color,
                         bool bold) {
    const TextSize measured = Measure(text, size, bold);
    const SDL_Rect clip{static_cast<int>(rect.x), static_cast<int>(rect.y),
                        static_cast<int>(rect.w), static_cast<int>(rect.h)};
    Sdl().SDL_RenderSetClipRect(renderer_, &clip);
    DrawText(text, size,
             {rect.x + std::max(4.0f, (rect.w - static_cast<float>(measured.w)) * 0.5f),
              rect.y + (rect.h - static_cast<float>(measured.h)) * 0.5f},
             color, bold);
    // Removes clipping altogether; a clip set by the caller does not outlast this call.
    Sdl().SDL_RenderSetClipRect(renderer_, nullptr);
}

void Painter::FillRounded(const SDL_FRect& rect, float radius, SDL_Color color) {
    // Limits the radius to half the shorter edge: a 40 by 10 box with radius 8 gets 5 and has
    // fully round ends.
    const float r = std::min({radius, rect.w * 0.5f, rect.h * 0.5f});
    if (r < 1) {
        FillRect(rect, color);
        return;
    }
    // One fan from the middle round the outline: pieces drawn apart would
    // leave a seam where their rounded edges meet, or show darker where a
    // translucent colour overlaps itself.
    constexpr int kSteps = 6;
    // The order must follow the angle, which starts at the right and turns towards the bottom of
    // the screen: bottom right, bottom left, top left, top right.
    const SDL_FPoint corners[4] = {{rect.x + rect.w - r, rect.y + rect.h - r},
                                   {rect.x + r, rect.y + rect.h - r},
                                   {rect.x + r, rect.y + r},
                                   {rect.x + rect.w - r, rect.y + r}};
    std::vector<SDL_Vertex> vertices{Vertex(rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f, color)};
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i <= kSteps; ++i) {
            const float a =
                3.14159265358979f * 0.5f * (static_cast<float>(c) + static_cast<float>(i) / kSteps);
            vertices.push_back(
                Vertex(corners[c].x + std::cos(a) * r, corners[c].y + std::sin(a) * r, color));
        }
    }
    std::vector<int> indices;
    const int outline = static_cast<int>(vertices.size()) - 1;
    for (int i = 1; i <= outline; ++i) {
        // Four corners of seven points make 28. The remainder wraps the last triangle, 28 % 28 + 1
        // = 1, back to the first outline point.
        indices.insert(indices.end(), {0, i, i % outline + 1});
    }
    Sdl().SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                             indices.data(), static_cast<int>(indices.size()));
}

}  // namespace citydrive::view
