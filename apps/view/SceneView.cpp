/*
 * Paints one frame: Draw puts the world on the screen through Painter, then asks UiLayout for a
 * flat list of UI items and paints them over it in list order. Camera, pixel scale and window size
 * are shared state that ToScreen and InView read, so Draw and DrawWorld settle them before any
 * shape is placed. The world helpers also append what they draw to world_, and LayOut replaces
 * ui_, so both lists can be read after the frame. ControlAt reads the UI list from its end, so
 * what is painted last is hit first.
 */
#include "view/SceneView.h"

#include <algorithm>
#include <cmath>

#include "game/Chakpoint.h"
#include "game/Gameplay.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/sdk/TrafficGroup.h"
#include "platform/sdk/TrafficWheel.h"
#include "platform/sdk/WaypointMover.h"
#include "scenes/CityMap.h"
#include "scenes/Theme.h"
#include "view/Icons.h"
#include "view/SdlLibrary.h"

namespace citydrive::view {

namespace {
// How much of the city the screen shows, top to bottom.
constexpr float kMetresOnScreen = 80;
constexpr float kVehicleWidth = 2.0f;
constexpr float kVehicleLength = 4.2f;

constexpr SDL_Color kGround{86, 122, 78, 255};
constexpr SDL_Color kShadow{58, 84, 54, 255};
constexpr SDL_Color kRoof{156, 146, 134, 255};
constexpr SDL_Color kRoofEdge{112, 102, 94, 255};
constexpr SDL_Color kAsphalt{62, 64, 68, 255};
constexpr SDL_Color kLaneMark{214, 210, 186, 255};
constexpr SDL_Color kCheckpoint{255, 168, 36, 255};
constexpr SDL_Color kPickUp{255, 220, 60, 110};
constexpr SDL_Color kPickUpEdge{255, 220, 60, 255};
constexpr SDL_Color kDropOff{70, 220, 120, 110};
constexpr SDL_Color kDropOffEdge{70, 220, 120, 255};
constexpr SDL_Color kWalker{242, 204, 164, 255};
constexpr SDL_Color kWalkerEdge{60, 40, 30, 255};
constexpr SDL_Color kTrafficCar{70, 130, 222, 255};
constexpr SDL_Color kVehicle{224, 40, 40, 255};
constexpr SDL_Color kWindscreen{196, 230, 255, 255};

// A default-constructed Color stands for no choice made, so a scene that sets exactly that value
// gets the fallback as well.
bool IsDefault(const Color& c) { return c == Color{}; }

// Left and top edges count as inside, right and bottom do not, so side by side rectangles never
// share a point: with x 10 and w 20, 10 is inside and 30 is outside.
bool Contains(const SDL_FRect& r, float x, float y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Above a speed of 0.5 the movement gives the heading. A slower body, or an object without a
// Rigidbody, uses its own rotation, since the direction of a tiny velocity says little.
float HeadingOf(const GameObject& object) {
    if (const Rigidbody* body = object.GetComponent<Rigidbody>();
        body != nullptr && body->velocity.Magnitude() > 0.5f) {
        return DirectionToHeading(body->velocity);
    }
    return object.transform().eulerAngles().y;
}

// Handles that resolve to nothing count as hidden, and an empty list gives false.
bool AnyShown(const Gameplay::ObjectList& list) {
    return std::any_of(list.begin(), list.end(), [](const Handle<GameObject>& o) {
        const GameObject* g = o.get();
        return g != nullptr && g->activeInHierarchy();
    });
}
}  // namespace

SceneView::SceneView(SDL_Renderer* renderer, const std::string& fontPath)
    : painter_(renderer, fontPath) {}

void SceneView::Observe(Engine& engine) { layout_.Observe(engine); }

void SceneView::SetFocus(GameObject* field) { focus_ = Handle<GameObject>::From(field); }

// Returns the first match in drawing order. The pointer goes into ui_, so it must not be kept past
// the next Draw or LayOut.
const UiItem* SceneView::Find(std::string_view objectName) const {
    for (const UiItem& item : ui_) {
        if (item.name == objectName) {
            return &item;
        }
    }
    return nullptr;
}

// Disabled controls are returned too, so a caller that acts on the result has to look at `enabled`
// itself.
const UiItem* SceneView::ControlAt(float x, float y) const {
    for (auto it = ui_.rbegin(); it != ui_.rend(); ++it) {
        if (it->dim) {
            return nullptr;  // beneath a popup
        }
        // A row scrolled out of its list keeps its rectangle but is not visible there, so it must
        // not take the pointer.
        if (it->clipped && !Contains(it->clip, x, y)) {
            continue;
        }
        const bool control = it->kind == UiItem::Kind::Button || it->kind == UiItem::Kind::Slider ||
                             it->kind == UiItem::Kind::Field;
        if (control && Contains(it->rect, x, y)) {
            return &*it;
        }
        // A panel with a backdrop covers what lies beneath it.
        if (it->kind == UiItem::Kind::Panel && it->box && !it->toast && Contains(it->rect, x, y)) {
            // Toasts are exempt, so a message passing over a button does not hide it from the
            // pointer.
            return nullptr;
        }
    }
    return nullptr;
}

// The camera's point lands mid-window, x runs right and z runs up, hence the minus. In a window of
// 1000 by 800 at 10 pixels a metre, a point 5 m along x and 10 m along z from the camera lands at
// (550, 300).
SDL_FPoint SceneView::ToScreen(const Vector3& world) const {
    return {static_cast<float>(width_) * 0.5f + (world.x - camera_.x) * pixelsPerMetre_,
            static_cast<float>(height_) * 0.5f - (world.z - camera_.z) * pixelsPerMetre_};
}

// Tests a square of `reach` metres to each side of the point. It can let through a shape that just
// misses the screen, but drops no visible one as long as the reach covers the shape.
bool SceneView::InView(const Vector3& at, float reach) const {
    const SDL_FPoint p = ToScreen(at);
    const float r = reach * pixelsPerMetre_;
    return p.x + r >= 0 && p.x - r <= static_cast<float>(width_) && p.y + r >= 0 &&
           p.y - r <= static_cast<float>(height_);
}

void SceneView::AddWorld(WorldItem::Kind kind, const Vector3& at, float heading,
                         GameObject* object) {
    // The screen position is worked out here with this frame's camera and scale, so both must be
    // final before the first call.
    world_.push_back({kind, at, heading, Handle<GameObject>::From(object), ToScreen(at)});
}

void SceneView::Draw(Engine& engine, int width, int height) {
    // Needed before DrawWorld, whose scale and projection depend on them; LayOut sets them again
    // because it can be called by itself.
    width_ = width;
    height_ = height;
    world_.clear();
    if (!DrawWorld(engine)) {
        painter_.Clear(Painter::ToSdl(scenes::theme::kBackground));
    }
    LayOut(engine, width, height);
    DrawUi();
}

void SceneView::LayOut(Engine& engine, int width, int height) {
    // The same test by which DrawWorld decides to draw. The items carry the answer, and DrawText
    // gives text a shadow because of it.
    const bool overWorld = engine.FindObjectOfType<Gameplay>() != nullptr ||
                           engine.FindObjectOfType<scenes::CityMap>() != nullptr;
    ui_ = layout_.Build(engine, static_cast<float>(width), static_cast<float>(height), overWorld,
                        focus());
    width_ = width;
    height_ = height;
    if (pointer_.has_value()) {
        // Hovering is settled anew on each list, as the old flags went with the old items.
        // ControlAt gives a const pointer, so its offset in ui_ is used to reach the same item for
        // writing.
        if (const UiItem* under = ControlAt(pointer_->x, pointer_->y)) {
            ui_[static_cast<std::size_t>(under - ui_.data())].hovered = true;
        }
    }
}

// The same smaller ratio that UiLayout::Build takes as its scale. The two must change together, or
// corners would no longer match the rectangles they round.
float SceneView::UiScale() const {
    return std::min(static_cast<float>(width_) / scenes::theme::kCanvasWidth,
                    static_cast<float>(height_) / scenes::theme::kCanvasHeight);
}

// Returns false, with nothing drawn, when there is neither a game nor a city, and Draw then clears
// the screen itself. A city without a game shows its blocks and streets only.
bool SceneView::DrawWorld(Engine& engine) {
    Gameplay* game = engine.FindObjectOfType<Gameplay>();
    const scenes::CityMap* city = engine.FindObjectOfType<scenes::CityMap>();
    if (game == nullptr && city == nullptr) {
        return false;
    }
    // The height alone sets the scale: at 800 pixels a metre takes 10, and a wider window shows
    // more city to the sides.
    pixelsPerMetre_ = static_cast<float>(height_) / kMetresOnScreen;
    GameObject* vehicle = game != nullptr ? game->vehicle() : nullptr;
    const bool vehicleShown = vehicle != nullptr && vehicle->activeInHierarchy();
    // A cut-scene or finale camera holds the view where it was.
    held_ = game != nullptr && (AnyShown(game->cam) || AnyShown(game->finalcam));
    // A missing or hidden vehicle also leaves the camera at its last position.
    if (vehicleShown && !held_) {
        camera_ = vehicle->transform().position();
    }
    painter_.Clear(kGround);
    if (city != nullptr) {
        DrawCity(*city);
    }
    if (game == nullptr) {
        return true;
    }
    // From the ground up: markers, people, traffic, the player's vehicle.
    DrawMarkers(engine);
    DrawWalkers(engine, *game);
    DrawTraffic(engine);
    if (vehicleShown) {
        DrawVehicle(engine, *game, *vehicle);
    }
    if (held_) {
        DrawCutSceneBars();
    }
    return true;
}

// The blocks with their shadows, the streets, then their lane marks over them.
void SceneView::DrawCity(const scenes::CityMap& city) {
    Painter& p = painter_;
    const float m = pixelsPerMetre_;
    for (const scenes::LevelData::Block& b : city.blocks) {
        // Half the longer side would reach the block's edges from its centre, so the whole of it
        // skips no visible block.
        if (!InView(b.center, std::max(b.sizeX, b.sizeZ))) {
            continue;
        }
        const SDL_FPoint c = ToScreen(b.center);
        const SDL_FRect r{c.x - b.sizeX * m * 0.5f, c.y - b.sizeZ * m * 0.5f, b.sizeX * m,
                          b.sizeZ * m};
        // Each shape covers part of the last: the shadow lies 0.8 m right and down, and the roof
        // is inset by 2 pixels at any scale to leave its edge showing.
        p.FillRect({r.x + 0.8f * m, r.y + 0.8f * m, r.w, r.h}, kShadow);
        p.FillRect(r, kRoofEdge);
        p.FillRect({r.x + 2, r.y + 2, r.w - 4, r.h - 4}, kRoof);
        AddWorld(WorldItem::Kind::Block, b.center, 0, nullptr);
    }
    for (const scenes::LevelData::Street& s : city.streets) {
        const Vector3 mid = (s.from + s.to) * 0.5f;
        const float length = Vector3::Distance(s.from, s.to);
        // Half the length reaches the ends from the middle, and the width on top covers the sides
        // at whatever angle the street runs.
        if (!InView(mid, length * 0.5f + s.width)) {
            continue;
        }
        const float heading = DirectionToHeading(s.to - s.from);
        p.FillTurned(ToScreen(mid), s.width * m, length * m, heading, kAsphalt);
        AddWorld(WorldItem::Kind::Street, mid, heading, nullptr);
    }
    // A second pass, because where streets cross, one laid later would cover the marks of an
    // earlier one.
    for (const scenes::LevelData::Street& s : city.streets) {
        const Vector3 mid = (s.from + s.to) * 0.5f;
        const float length = Vector3::Distance(s.from, s.to);
        if (!InView(mid, length * 0.5f + s.width)) {
            continue;
        }
        const Vector3 along = (s.to - s.from).Normalized();
        const float heading = DirectionToHeading(along);
        // Dashes of 3 m start every 8 m and keep one street width clear of both ends. With length
        // 50 and width 10 they start at 10, 18, 26 and 34; at 42 the dash would end at 45, past
        // the limit of 40. A short street gets none.
        for (float d = s.width; d + 3 < length - s.width; d += 8) {
            p.FillTurned(ToScreen(s.from + along * (d + 1.5f)), 0.3f * m, 3 * m, heading,
                         kLaneMark);
        }
    }
}

// The pick-up and drop-off markers, and the checkpoints still to pass.
void SceneView::DrawMarkers(Engine& engine) {
    Painter& p = painter_;
    const float m = pixelsPerMetre_;
    for (const char* tag : {"1level", "2level"}) {
        const bool pickUp = tag[0] == '1';
        for (GameObject* marker : GameObject::FindGameObjectsWithTag(tag)) {
            const Vector3 at = marker->transform().position();
            p.FillTurned(ToScreen(at), 8 * m, 6 * m, marker->transform().eulerAngles().y,
                         pickUp ? kPickUp : kDropOff);
            // The floor of 2 pixels takes over from 0.4 m once a metre is under 5 pixels.
            p.Ring(ToScreen(at), 4.5f * m, std::max(2.0f, 0.4f * m),
                   pickUp ? kPickUpEdge : kDropOffEdge);
            // Markers and checkpoints are recorded without an InView test, so world_ can hold ones
            // that are off the screen.
            AddWorld(pickUp ? WorldItem::Kind::PickUp : WorldItem::Kind::DropOff, at, 0, marker);
        }
    }
    for (Chakpoint* checkpoint : engine.FindObjectsOfType<Chakpoint>()) {
        const Vector3 at = checkpoint->transform().position();
        p.Ring(ToScreen(at), 3.2f * m, std::max(2.0f, 0.6f * m), kCheckpoint);
        AddWorld(WorldItem::Kind::Checkpoint, at, 0, &checkpoint->gameObject());
    }
}

// The level's passengers and walkers, and the pedestrians of its traffic.
void SceneView::DrawWalkers(Engine& engine, const Gameplay& game) {
    Painter& p = painter_;
    const float m = pixelsPerMetre_;
    // Gathered first so that people from three sources share one drawing loop. Nothing removes
    // duplicates: a person listed twice is drawn and recorded twice.
    std::vector<GameObject*> walkers;
    for (const Gameplay::ObjectList* list : {&game.Passenger, &game.Walk}) {
        for (const Handle<GameObject>& h : *list) {
            if (GameObject* o = h.get(); o != nullptr && o->activeInHierarchy()) {
                walkers.push_back(o);
            }
        }
    }
    for (TrafficGroup* group : engine.FindObjectsOfType<TrafficGroup>()) {
        for (const Handle<WaypointMover>& mover : group->pedestrians) {
            if (WaypointMover* w = mover.get();
                w != nullptr && w->gameObject().activeInHierarchy()) {
                walkers.push_back(&w->gameObject());
            }
        }
    }
    for (GameObject* walker : walkers) {
        const Vector3 at = walker->transform().position();
        if (!InView(at, 2)) {
            continue;
        }
        // At least 3 pixels, so people stay visible in a small window. The rim is a circle one
        // pixel larger, painted first so that only its edge remains.
        const float r = std::max(3.0f, 0.55f * m);
        p.FillCircle(ToScreen(at), r + 1, kWalkerEdge);
        p.FillCircle(ToScreen(at), r, kWalker);
        AddWorld(WorldItem::Kind::Walker, at, 0, walker);
    }
}

void SceneView::DrawTraffic(Engine& engine) {
    Painter& p = painter_;
    const float m = pixelsPerMetre_;
    for (TrafficWheel* car : engine.FindObjectsOfType<TrafficWheel>()) {
        GameObject& o = car->gameObject();
        const Vector3 at = o.transform().position();
        // A reach of 5 m exceeds the car's 4 m length, so it is drawn until wholly off the screen
        // at any heading.
        if (!InView(at, 5)) {
            continue;
        }
        const float heading = HeadingOf(o);
        p.FillTurned(ToScreen(at), kVehicleWidth * m, 4 * m, heading, kTrafficCar);
        const Vector3 front = at + HeadingToDirection(heading) * 1.0f;
        p.FillTurned(ToScreen(front), kVehicleWidth * 0.8f * m, 0.7f * m, heading, kWindscreen);
        AddWorld(WorldItem::Kind::TrafficCar, at, heading, &o);
    }
}

// The vehicle turned to its heading, with the finale's fireworks round it.
void SceneView::DrawVehicle(Engine& engine, const Gameplay& game, GameObject& vehicle) {
    Painter& p = painter_;
    const float m = pixelsPerMetre_;
    const Vector3 at = vehicle.transform().position();
    // Taken from the rotation and not from the velocity as for traffic, so the nose does not swing
    // round when the vehicle reverses.
    const float heading = vehicle.transform().eulerAngles().y;
    p.FillTurned(ToScreen(at), kVehicleWidth * m, kVehicleLength * m, heading, kVehicle);
    const Vector3 front = at + HeadingToDirection(heading) * 1.1f;
    p.FillTurned(ToScreen(front), kVehicleWidth * 0.8f * m, 0.8f * m, heading, kWindscreen);
    AddWorld(WorldItem::Kind::Vehicle, at, heading, &vehicle);
    if (AnyShown(game.fire)) {
        // The finale's fireworks burst round the vehicle.
        const SDL_Color colours[] = {{255, 90, 90, 220}, {255, 230, 90, 220}, {120, 200, 255, 220}};
        const auto t = static_cast<float>(engine.time());
        for (int i = 0; i < 9; ++i) {
            // Rings sit 0.7 radians apart and the time moves them all on. The extra factor in the
            // sine bends the path away from a plain circle, within 9 m on each axis.
            const float a = static_cast<float>(i) * 0.7f + t;
            const Vector3 burst = at + Vector3{std::cos(a) * 9, 0, std::sin(a * 1.3f) * 9};
            // The radius grows from 1.5 m to just under 3.5 m and starts over with each unit of
            // engine time. Adding i puts odd rings half a cycle from even ones: at t = 0 ring 0
            // has 1.5 m and ring 1 has 2.5 m.
            p.Ring(ToScreen(burst), (1.5f + std::fmod(t * 2 + static_cast<float>(i), 2.0f)) * m, 2,
                   colours[i % 3]);
        }
        AddWorld(WorldItem::Kind::Fireworks, at, 0, nullptr);
    }
}

// A held camera shows as a film's bars, above and below.
void SceneView::DrawCutSceneBars() {
    Painter& p = painter_;
    const float bar = static_cast<float>(height_) * 0.09f;
    p.FillRect({0, 0, static_cast<float>(width_), bar}, {0, 0, 0, 255});
    p.FillRect({0, static_cast<float>(height_) - bar, static_cast<float>(width_), bar},
               {0, 0, 0, 255});
}

namespace {
SDL_Color Themed(const Color& chosen, const Color& fallback, float alpha) {
    return Painter::ToSdl(IsDefault(chosen) ? fallback : chosen, alpha);
}

// Gives the text's top left corner; the pad counts only for left and right alignment. In a
// rectangle at x 100 and 200 wide, text 50 wide without a pad starts at 100, 175 or 250 for left,
// centre or right.
SDL_FPoint Aligned(const UiItem& item, TextSize size, float pad) {
    const SDL_FRect& r = item.rect;
    const auto w = static_cast<float>(size.w);
    const float x = item.align == UiItem::Align::Right    ? r.x + r.w - pad - w
                    : item.align == UiItem::Align::Centre ? r.x + (r.w - w) * 0.5f
                                                          : r.x + pad;
    return {x, r.y + (r.h - static_cast<float>(size.h)) * 0.5f};
}

// The longest start of `text` that fits in `width` with an ellipsis after it.
std::string Shortened(Painter& p, const std::string& text, int size, bool bold, float width) {
    if (static_cast<float>(p.Measure(text, size, bold).w) <= width) {
        return text;
    }
    std::string cut = text;
    while (!cut.empty()) {
        cut.pop_back();
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) {
            cut.pop_back();
        }
        if (static_cast<float>(p.Measure(cut + "...", size, bold).w) <= width) {
            break;
        }
    }
    // When nothing of the text fits, the ellipsis comes back alone, even if it is wider than
    // `width`.
    return cut + "...";
}
}  // namespace

void SceneView::DrawPanel(const UiItem& item) {
    Painter& p = painter_;
    namespace theme = scenes::theme;
    const float a = item.alpha;
    if (item.dim) {
        // Black over all that is drawn so far, with an alpha that lets kDimKept of it show
        // through.
        p.FillRect(item.rect, Painter::ToSdl({0, 0, 0, 1 - theme::kDimKept}));
        return;
    }
    if (!item.box) {
        return;
    }
    const float corner = theme::kCorner * UiScale();
    // A background keeps square corners, as rounded ones would let what lies beneath show through
    // there.
    if (item.color == theme::kBackground) {
        p.FillRect(item.rect, Painter::ToSdl(item.color, a));
        return;
    }
    SDL_FRect inner = item.rect;
    // The border is a larger shape beneath, with the panel painted over it one pixel in from each
    // side.
    if (item.color == theme::kPanel || item.newest) {
        p.FillRounded(item.rect, corner, Painter::ToSdl(theme::kPanelBorder, a));
        inner = {inner.x + 1, inner.y + 1, inner.w - 2, inner.h - 2};
    }
    p.FillRounded(inner, corner, Painter::ToSdl(item.color, a));
}

void SceneView::DrawButton(const UiItem& item) {
    Painter& p = painter_;
    namespace theme = scenes::theme;
    const float a = item.alpha;
    const SDL_FRect& r = item.rect;
    const float corner = theme::kCorner * UiScale();
    const SDL_Color fill =
        item.enabled ? Themed(item.color, theme::kQuiet, a) : Painter::ToSdl(theme::kDisabled, a);
    // Painted before the button and 2 pixels larger each way, so only a rim shows.
    if (item.focused) {
        p.FillRounded({r.x - 2, r.y - 2, r.w + 4, r.h + 4}, corner + 2,
                      Painter::ToSdl(theme::kFocus, a));
    }
    p.FillRounded(r, corner, fill);
    // Goes over the fill but under the label, so the words keep their colour. ControlAt can mark a
    // disabled button as hovered, hence the second test.
    if (item.hovered && item.enabled) {
        p.FillRounded(r, corner, Painter::ToSdl(theme::kHover, a));
    }
    const std::string label = Shortened(p, item.text, item.fontSize, item.bold, r.w - 8);
    p.DrawTextIn(label, item.fontSize, r,
                 Painter::ToSdl(item.enabled ? theme::kText : theme::kDisabledText, a), item.bold);
}

void SceneView::DrawField(const UiItem& item) {
    Painter& p = painter_;
    namespace theme = scenes::theme;
    const float a = item.alpha;
    const SDL_FRect& r = item.rect;
    const float corner = theme::kCorner * UiScale() * 0.5f;
    if (!item.enabled) {
        // A field the player cannot type in is a table's cell: its text, on
        // a pill of its tint when the scene tints it.
        UiItem cell = item;
        cell.color = theme::kText;
        if (!IsDefault(item.color)) {
            // The pill fits its text, not the field: 20 pixels wider and 6 higher, with the text
            // moved 10 to the right to sit inside it.
            const TextSize size = p.Measure(item.text, item.fontSize);
            const float h = static_cast<float>(size.h) + 6;
            p.FillRounded({r.x, r.y + (r.h - h) * 0.5f, static_cast<float>(size.w) + 20, h},
                          h * 0.5f, Painter::ToSdl(item.color, a));
            cell.color = theme::kFieldText;
            cell.rect.x += 10;
        }
        DrawText(cell);
        return;
    }
    p.FillRounded(r, corner, Painter::ToSdl(item.focused ? theme::kFocus : theme::kPanelBorder, a));
    p.FillRounded({r.x + 2, r.y + 2, r.w - 4, r.h - 4}, corner,
                  Themed(item.color, theme::kField, a));
    const TextSize shown = p.Measure(item.text, item.fontSize);
    const SDL_Rect clip{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w),
                        static_cast<int>(r.h)};
    // Long text is shifted until it starts left of the field, and the clip cuts that part off.
    Sdl().SDL_RenderSetClipRect(p.renderer(), &clip);
    // Text shifts left by what exceeds the field less 20 pixels, which keeps its end and the caret
    // in sight. A field 200 wide with text of 230 shifts it by 50, so it runs from 40 left of the
    // field to 10 short of its right edge.
    const float textX = r.x + 10 - std::max(0.0f, static_cast<float>(shown.w) + 20 - r.w);
    const float textY = r.y + (r.h - static_cast<float>(shown.h)) * 0.5f;
    p.DrawText(item.text, item.fontSize, {textX, textY}, Painter::ToSdl(theme::kFieldText, a));
    if (item.text.empty()) {
        p.DrawText(item.placeholder, item.fontSize, {r.x + 10, textY},
                   Painter::ToSdl(theme::kPlaceholder, a));
    }
    if (item.focused) {
        p.FillRect({textX + static_cast<float>(shown.w) + 1, r.y + 8, 2, r.h - 16},
                   Painter::ToSdl(theme::kFieldText, a));
    }
    // The clip is renderer state that outlasts this call; left on, it would cut later items to
    // this field.
    Sdl().SDL_RenderSetClipRect(p.renderer(), nullptr);
}

void SceneView::DrawText(const UiItem& item) {
    Painter& p = painter_;
    const SDL_Color colour = Themed(item.color, scenes::theme::kText, item.alpha);
    const std::string text = Shortened(p, item.text, item.fontSize, item.bold, item.rect.w);
    // Measures the shortened text, since the full width would put centred or right-aligned text
    // too far left.
    const SDL_FPoint at = Aligned(item, p.Measure(text, item.fontSize, item.bold), 0);
    // The shadow takes the text's alpha, so both fade together.
    if (item.overWorld) {
        p.DrawText(text, item.fontSize, {at.x + 1, at.y + 1}, {0, 0, 0, colour.a}, item.bold);
    }
    p.DrawText(text, item.fontSize, at, colour, item.bold);
}

void SceneView::DrawImage(const UiItem& item) {
    Painter& p = painter_;
    const float a = item.alpha;
    const SDL_FRect& r = item.rect;
    // A picture of ours is drawn as itself; any other is its tint filled
    // to its fill, never the sprite's name.
    if (Icons::Draw(p, item.text, r, a) || (item.text.empty() && IsDefault(item.color))) {
        return;
    }
    // A corner of at most half the height gives a thin bar round ends without the corners
    // overlapping.
    const float corner = std::min(r.h * 0.5f, scenes::theme::kCorner * UiScale());
    p.FillRounded(r, corner, Painter::ToSdl(scenes::theme::kHeader, a));
    // The fill comes unchecked from the scene's Image, hence the clamp. A fill of 0.25 in a bar of
    // 200 pixels covers 50.
    if (item.fill > 0) {
        p.FillRounded({r.x, r.y, r.w * std::clamp(item.fill, 0.0f, 1.0f), r.h}, corner,
                      Themed(item.color, scenes::theme::kPrimary, a));
    }
}

void SceneView::DrawUi() {
    Painter& p = painter_;
    for (const UiItem& item : ui_) {
        if (item.clipped) {
            const SDL_Rect clip{static_cast<int>(item.clip.x), static_cast<int>(item.clip.y),
                                static_cast<int>(std::ceil(item.clip.w)),
                                static_cast<int>(std::ceil(item.clip.h))};
            // Nested lists that do not overlap leave an empty clip, and then nothing of the item
            // can show.
            if (clip.w <= 0 || clip.h <= 0) {
                continue;
            }
            Sdl().SDL_RenderSetClipRect(p.renderer(), &clip);
        }
        switch (item.kind) {
            case UiItem::Kind::Panel:
                DrawPanel(item);
                break;
            case UiItem::Kind::Text:
                DrawText(item);
                break;
            case UiItem::Kind::Button:
                DrawButton(item);
                break;
            case UiItem::Kind::Field:
                DrawField(item);
                break;
            case UiItem::Kind::Slider: {
                const float a = item.alpha;
                const SDL_FRect& r = item.rect;
                // The track is the middle fifth of the height. Its filled part and the knob's
                // centre use the same measure: a fill of 0.25 on 200 pixels puts both at 50.
                const SDL_FRect track{r.x, r.y + r.h * 0.4f, r.w, r.h * 0.2f};
                p.FillRounded(track, track.h * 0.5f, Painter::ToSdl(scenes::theme::kQuiet, a));
                p.FillRounded({track.x, track.y, track.w * item.fill, track.h}, track.h * 0.5f,
                              Painter::ToSdl(scenes::theme::kPrimary, a));
                p.FillCircle({r.x + r.w * item.fill, r.y + r.h * 0.5f}, r.h * 0.4f,
                             Painter::ToSdl(scenes::theme::kText, a));
                break;
            }
            case UiItem::Kind::Image:
                DrawImage(item);
                break;
        }
        // Lifted after each item, because an unclipped one that follows sets no clip of its own.
        if (item.clipped) {
            Sdl().SDL_RenderSetClipRect(p.renderer(), nullptr);
        }
    }
}

}  // namespace citydrive::view
