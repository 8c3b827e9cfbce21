#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/GameObject.h"

namespace citydrive::scenes {

// The point of its parent an element is pinned to, which is also the
// element's own point standing there: a TopRight element's top right corner
// is `x, y` from its parent's top right corner (y up, so negative y is down).
// Fill stretches the element with its parent, x, y, w and h then being the
// insets from the left, top, right and bottom; Band stretches it across the
// top, x and w being the left and right insets, y and h as for Top.
enum class Pin {
    TopLeft,
    Top,
    TopRight,
    Left,
    Centre,
    Right,
    BottomLeft,
    Bottom,
    BottomRight,
    Fill,
    Band
};

// How an element looks beyond its place: the theme's text sizes, the main
// action's colour, a panel's backdrop.
enum class Style {
    Plain,
    Title,
    Banner,  // a title alone on its screen, centred
    Body,
    Strong,  // body text in bold: a row's title
    Small,
    Muted,
    Balance,
    Number,  // right-aligned
    Centred,
    Heading,   // a table's column heading: small, muted, bold
    Primary,   // a button: the screen's main action
    Card,      // a panel: drawn as a box, covering what lies beneath
    Backdrop,  // a panel: the whole screen's background, covering the rest
    Row,       // a panel: a list's row
    Bar,       // a panel: a band over the city, the city showing through
    Badge,     // a panel: a small round count
};

struct Placement {
    std::string_view name;
    Pin pin;
    float x;
    float y;
    float w;
    float h;
    Style style = Style::Plain;
};

// Places each named descendant of `root` (its first with that name) and
// gives it its look; returns the names not found, which a test keeps empty.
// Texts on buttons that no row places fill their button, centred.
std::vector<std::string> LayOut(GameObject& root, std::span<const Placement> placements);

// Logs the names a scene's layout placed that its scene does not hold.
void WarnUnplaced(const char* scene, const std::vector<std::string>& missing);

// Whether the object stands where a layout put it (or has no rectangle):
// one still at its rect transform's defaults was never placed.
bool IsPlaced(const GameObject& object);

// One element placed by hand, as a row of a table would place it.
void Place(GameObject& object, Pin pin, float x, float y, float w, float h,
           Style style = Style::Plain);

}  // namespace citydrive::scenes
