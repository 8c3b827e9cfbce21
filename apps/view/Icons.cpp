/*
 * Maps sprite names to small drawing functions built from the painter's discs, boxes, strokes and
 * text. Draw looks the name up in one shared table and calls the entry with the rectangle and an
 * opacity. Sizes are fractions of the space given, so a picture scales with its rectangle. Shapes
 * are painted back to front, which makes the order of calls part of each picture.
 */
#include "view/Icons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace citydrive::view {

namespace {
// A square of `rect`, centred: the icons keep their proportions.
struct Square {
    SDL_FPoint centre;
    float side;
};

// The shorter edge sets the side: a 100 by 40 rectangle at the origin gives side 40 around (50,
// 20).
Square Fit(const SDL_FRect& rect) {
    return {{rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f}, std::min(rect.w, rect.h)};
}

SDL_Color WithAlpha(SDL_Color c, float alpha) {
    // Scales the colour's own alpha rather than replacing it. The clamp keeps the product within a
    // byte, and the cast drops the fraction: 255 at 0.5 becomes 127.
    c.a = static_cast<std::uint8_t>(static_cast<float>(c.a) * std::clamp(alpha, 0.0f, 1.0f));
    return c;
}

void Coin(Painter& p, const SDL_FRect& rect, float alpha, const char* letter, SDL_Color face) {
    const Square s = Fit(rect);
    const float r = s.side * 0.46f;
    p.FillCircle(s.centre, r, WithAlpha({150, 110, 20, 255}, alpha));
    // The smaller face leaves the darker disc showing as a rim. For side 100 the radii are 46 and
    // about 39.6.
    p.FillCircle(s.centre, r * 0.86f, WithAlpha(face, alpha));
    const int size = std::max(8, static_cast<int>(r));
    // The text box is the square around the disc, so centring in the box centres the letter on the
    // coin.
    p.DrawTextIn(letter, size, {s.centre.x - r, s.centre.y - r, 2 * r, 2 * r},
                 WithAlpha({60, 40, 10, 255}, alpha));
}

void Envelope(Painter& p, const SDL_FRect& rect, float alpha, bool unread) {
    const Square s = Fit(rect);
    const float w = s.side * 0.9f;
    const float h = w * 0.64f;
    const SDL_FRect body{s.centre.x - w * 0.5f, s.centre.y - h * 0.5f, w, h};
    p.FillRect(
        body,
        WithAlpha(unread ? SDL_Color{236, 240, 250, 255} : SDL_Color{150, 158, 176, 255}, alpha));
    // The flap: two slanted strokes from the top corners to the middle.
    const float flap = std::hypot(w * 0.5f, h * 0.5f);
    // FillTurned measures from straight up, not from the horizontal, so the half width goes first
    // in atan2. For side 100 the body is 90 by 57.6, and each stroke is about 53.4 long, turned
    // about 57.4 degrees. Its midpoint lies a quarter of the way across and down the body.
    const float degrees = static_cast<float>(std::atan2(w * 0.5f, h * 0.5f) * 180.0 / 3.14159265);
    const SDL_Color ink = WithAlpha({70, 78, 96, 255}, alpha);
    p.FillTurned({body.x + w * 0.25f, body.y + h * 0.25f}, 1.5f, flap, -degrees, ink);
    p.FillTurned({body.x + w * 0.75f, body.y + h * 0.25f}, 1.5f, flap, degrees, ink);
    p.Outline(body, ink);
    // The dot sits on the top right corner and comes last so that the outline does not cross it.
    if (unread) {
        p.FillCircle({body.x + w, body.y}, s.side * 0.16f, WithAlpha({52, 140, 255, 255}, alpha));
    }
}

void Padlock(Painter& p, const SDL_FRect& rect, float alpha) {
    const Square s = Fit(rect);
    const float w = s.side * 0.6f;
    const SDL_Color metal = WithAlpha({230, 232, 240, 255}, alpha);
    // The body painted next hides the lower part of this ring, leaving an arch. For side 100 the
    // ring's centre is 8 above the middle and the body starts 5 above it.
    p.Ring({s.centre.x, s.centre.y - s.side * 0.08f}, w * 0.34f, s.side * 0.07f, metal);
    const SDL_FRect body{s.centre.x - w * 0.5f, s.centre.y - s.side * 0.05f, w, s.side * 0.42f};
    p.FillRect(body, metal);
    p.FillCircle({s.centre.x, body.y + body.h * 0.45f}, s.side * 0.06f,
                 WithAlpha({60, 64, 80, 255}, alpha));
}

void Switch(Painter& p, const SDL_FRect& rect, float alpha, bool on) {
    // The track is twice as wide as high and must fit both ways: 100 by 30 gives 60 by 30, while
    // 40 by 30 gives 40 by 20.
    const float h = std::min(rect.h, rect.w * 0.5f);
    const float w = h * 2;
    const SDL_FRect track{rect.x + (rect.w - w) * 0.5f, rect.y + (rect.h - h) * 0.5f, w, h};
    const SDL_Color fill = on ? SDL_Color{60, 190, 110, 255} : SDL_Color{110, 114, 128, 255};
    p.FillCircle({track.x + h * 0.5f, track.y + h * 0.5f}, h * 0.5f, WithAlpha(fill, alpha));
    p.FillCircle({track.x + w - h * 0.5f, track.y + h * 0.5f}, h * 0.5f, WithAlpha(fill, alpha));
    p.FillRect({track.x + h * 0.5f, track.y, w - h, h}, WithAlpha(fill, alpha));
    // The knob shares its centre with one of the end discs and is slightly smaller, so a rim of
    // the track stays visible around it.
    const float knobX = on ? track.x + w - h * 0.5f : track.x + h * 0.5f;
    p.FillCircle({knobX, track.y + h * 0.5f}, h * 0.42f, WithAlpha({250, 250, 252, 255}, alpha));
}

void SignInMark(Painter& p, const SDL_FRect& rect, float alpha) {
    const Square s = Fit(rect);
    p.FillCircle(s.centre, s.side * 0.46f, WithAlpha({250, 250, 252, 255}, alpha));
    const float r = s.side * 0.46f;
    p.DrawTextIn("G", std::max(8, static_cast<int>(r * 1.2f)),
                 {s.centre.x - r, s.centre.y - r, 2 * r, 2 * r},
                 WithAlpha({66, 133, 244, 255}, alpha));
}

void Tick(Painter& p, const SDL_FRect& rect, float alpha) {
    const Square s = Fit(rect);
    p.FillCircle(s.centre, s.side * 0.46f, WithAlpha({46, 170, 96, 255}, alpha));
    const SDL_Color ink = WithAlpha({250, 252, 250, 255}, alpha);
    const float stroke = s.side * 0.12f;
    // The short stroke runs down to the right and the long one up to the right. Their lower ends
    // lie close together, about 0.17 and 0.18 of the side below the centre, and the stroke width
    // closes the corner.
    p.FillTurned({s.centre.x - s.side * 0.12f, s.centre.y + s.side * 0.06f}, stroke, s.side * 0.3f,
                 -45, ink);
    p.FillTurned({s.centre.x + s.side * 0.08f, s.centre.y - s.side * 0.02f}, stroke, s.side * 0.5f,
                 35, ink);
}

// A car seen from above, nose up, in its colour: body, windscreen, rear
// window and four wheels.
void Car(Painter& p, const SDL_FRect& rect, float alpha, SDL_Color paint) {
    // Limited by height or width, whichever is tighter: a 100 by 100 rectangle gives length 90 and
    // width 43.2, and a 50 by 100 one gives length 80.
    const float length = std::min(rect.h * 0.9f, rect.w * 1.6f);
    const float width = length * 0.48f;
    const SDL_FPoint c{rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f};
    const SDL_Color tyre = WithAlpha({26, 28, 32, 255}, alpha);
    for (const float side : {-1.0f, 1.0f}) {
        for (const float end : {-0.3f, 0.3f}) {
            // Each wheel is centred on the body's edge. Painted before the body, it loses its
            // inner half under it and shows only a strip outside.
            p.FillRounded({c.x + side * width * 0.5f - width * 0.1f,
                           c.y + end * length - length * 0.08f, width * 0.2f, length * 0.16f},
                          width * 0.05f, tyre);
        }
    }
    p.FillRounded({c.x - width * 0.5f, c.y - length * 0.5f, width, length}, width * 0.3f,
                  WithAlpha(paint, alpha));
    const SDL_Color glass = WithAlpha({190, 225, 250, 255}, alpha);
    // Screen y grows downwards, so the negative offset puts the windscreen towards the nose and
    // the positive one below puts the rear window towards the tail.
    p.FillRounded({c.x - width * 0.38f, c.y - length * 0.24f, width * 0.76f, length * 0.16f},
                  width * 0.08f, glass);
    p.FillRounded({c.x - width * 0.34f, c.y + length * 0.22f, width * 0.68f, length * 0.1f},
                  width * 0.06f, glass);
}

using Drawing = std::function<void(Painter&, const SDL_FRect&, float)>;

const std::map<std::string, Drawing>& Table() {
    // Built on the first call and kept. Each entry fixes the extra arguments, such as letter,
    // colour or state, so that all drawings share one signature.
    static std::map<std::string, Drawing> table{
        {"coin_btc",
         [](Painter& p, const SDL_FRect& r, float a) {
             Coin(p, r, a, "B", {247, 196, 70, 255});
         }},
        {"coin_eth",
         [](Painter& p, const SDL_FRect& r, float a) {
             Coin(p, r, a, "E", {200, 206, 236, 255});
         }},
        {"coin_bnb",
         [](Painter& p, const SDL_FRect& r, float a) {
             Coin(p, r, a, "N", {243, 186, 47, 255});
         }},
        {"mail_read", [](Painter& p, const SDL_FRect& r, float a) { Envelope(p, r, a, false); }},
        {"mail_unread", [](Painter& p, const SDL_FRect& r, float a) { Envelope(p, r, a, true); }},
        {"lock", [](Painter& p, const SDL_FRect& r, float a) { Padlock(p, r, a); }},
        {"switch_on", [](Painter& p, const SDL_FRect& r, float a) { Switch(p, r, a, true); }},
        {"switch_off", [](Painter& p, const SDL_FRect& r, float a) { Switch(p, r, a, false); }},
        {"google_mark", [](Painter& p, const SDL_FRect& r, float a) { SignInMark(p, r, a); }},
        {"tick", [](Painter& p, const SDL_FRect& r, float a) { Tick(p, r, a); }},
        {"coin",
         [](Painter& p, const SDL_FRect& r, float a) {
             Coin(p, r, a, "P", {255, 212, 77, 255});
         }},
    };
    // The static's initialiser serves as a run-once step: later calls skip it and return the
    // finished table. It must stay below the table, which it fills.
    static const bool withVehicles = [] {
        // One colour for each vehicle of the garage, in its order.
        constexpr SDL_Color kPaints[] = {{224, 40, 40, 255},
                                         {40, 120, 230, 255},
                                         {250, 190, 30, 255},
                                         {40, 170, 90, 255},
                                         {150, 70, 200, 255}};
        int v = 0;
        for (const SDL_Color paint : kPaints) {
            // Names run from vehicle_0 to vehicle_4 in the order of the paints, so reordering them
            // recolours the vehicles. The colour is captured by value because the loop variable is
            // gone by the time the icon is drawn.
            table.emplace(
                "vehicle_" + std::to_string(v++),
                [paint](Painter& p, const SDL_FRect& r, float a) { Car(p, r, a, paint); });
        }
        return true;
    }();
    (void)withVehicles;
    return table;
}
}  // namespace

bool Icons::Knows(const std::string& sprite) { return Table().contains(sprite); }

// Uses the same table as Knows, so the two agree on every name.
bool Icons::Draw(Painter& painter, const std::string& sprite, const SDL_FRect& rect, float alpha) {
    const auto found = Table().find(sprite);
    if (found == Table().end()) {
        return false;
    }
    found->second(painter, rect, alpha);
    return true;
}

}  // namespace citydrive::view
