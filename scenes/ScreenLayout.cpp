/*
 * Turns a table of named placements into rectangles and looks on a tree of game objects. LayOut
 * gathers the wanted names, binds them to objects in one walk of the tree, then applies the rows
 * in table order through Place, which writes anchors, pivot, size and offset and hands the style
 * on to Look. Button texts are filled last, once IsPlaced can tell which of them a row has already
 * moved. Names with no object go back to the caller, which can pass them to WarnUnplaced for the
 * log.
 */
#include "scenes/ScreenLayout.h"

#include <string_view>
#include <unordered_map>

#include "platform/base/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "scenes/Theme.h"

namespace citydrive::scenes {

namespace {
// What a pin means in anchor terms: a plain pin uses `point` for both anchors and the pivot, while
// `fill` and `band` make Place work out a stretched rectangle and leave `point` unread.
struct Anchor {
    Vector2 point;
    bool fill = false;
    bool band = false;
};

// Fractions of the parent with y up, so the top edge is y 1: TopRight gives (1, 1) and BottomLeft
// (0, 0).
Anchor AnchorOf(Pin pin) {
    switch (pin) {
        case Pin::TopLeft:
            return {{0, 1}};
        case Pin::Top:
            return {{0.5f, 1}};
        case Pin::TopRight:
            return {{1, 1}};
        case Pin::Left:
            return {{0, 0.5f}};
        case Pin::Centre:
            return {{0.5f, 0.5f}};
        case Pin::Right:
            return {{1, 0.5f}};
        case Pin::BottomLeft:
            return {{0, 0}};
        case Pin::Bottom:
            return {{0.5f, 0}};
        case Pin::BottomRight:
            return {{1, 0}};
        case Pin::Fill:
            return {{0.5f, 0.5f}, true};
        case Pin::Band:
            return {{0.5f, 1}, false, true};
    }
    return {};
}

// The components decide how a style is read: a Text takes the text styles, a Button only Primary,
// and anything else is a panel. A style that does not fit the kind changes nothing, except that a
// panel without an Image still gains one.
void Look(GameObject& object, Style style) {
    if (style == Style::Plain) {
        return;
    }
    if (Text* text = object.GetComponent<Text>()) {
        switch (style) {
            case Style::Title:
                text->fontSize = theme::kTitle;
                text->bold = true;
                break;
            case Style::Banner:
                text->fontSize = theme::kTitle;
                text->bold = true;
                text->alignment = Text::Alignment::Centre;
                break;
            case Style::Body:
                text->fontSize = theme::kBody;
                break;
            case Style::Strong:
                text->fontSize = theme::kBody;
                text->bold = true;
                break;
            case Style::Small:
                text->fontSize = theme::kSmall;
                break;
            case Style::Muted:
                text->fontSize = theme::kSmall;
                text->color = theme::kMutedText;
                break;
            case Style::Balance:
                text->alignment = Text::Alignment::Right;
                text->fontSize = theme::kBalance;
                text->bold = true;
                text->color = theme::kBalanceText;
                break;
            case Style::Number:
                text->fontSize = theme::kBody;
                text->alignment = Text::Alignment::Right;
                break;
            case Style::Centred:
                text->fontSize = theme::kBody;
                text->alignment = Text::Alignment::Centre;
                break;
            case Style::Heading:
                text->fontSize = theme::kSmall;
                text->bold = true;
                text->color = theme::kMutedText;
                break;
            default:
                break;
        }
        return;
    }
    if (object.GetComponent<Button>() != nullptr) {
        if (style == Style::Primary) {
            object.GetComponent<Image>()->color = theme::kPrimary;
        }
        return;
    }
    // A panel's look is its backdrop image, tinted.
    Image* backdrop = object.GetComponent<Image>();
    if (backdrop == nullptr) {
        backdrop = &object.AddComponent<Image>();
    }
    switch (style) {
        case Style::Card:
            backdrop->color = theme::kPanel;
            break;
        case Style::Backdrop:
            backdrop->color = theme::kBackground;
            break;
        case Style::Row:
            backdrop->color = theme::kRow;
            break;
        case Style::Bar:
            backdrop->color = theme::kBar;
            break;
        case Style::Badge:
            backdrop->color = theme::kBadge;
            break;
        default:
            break;
    }
}

// The first descendant in the walk's order for each name wanted; names
// nothing asks for cost a look-up and no copy.
void Index(GameObject& object, std::unordered_map<std::string_view, GameObject*>& wanted) {
    // The wanted names start at null, so only the first match in a parent-before-children walk is
    // kept. The object the walk starts from counts as well.
    if (const auto found = wanted.find(object.name());
        found != wanted.end() && found->second == nullptr) {
        found->second = &object;
    }
    for (int i = 0; i < object.transform().childCount(); ++i) {
        Index(object.transform().GetChild(i).gameObject(), wanted);
    }
}

// Texts on a button fill it, centred, unless placed already.
void FillButtonTexts(GameObject& object) {
    const Transform& transform = object.transform();
    const int count = transform.childCount();
    if (count == 0) {
        return;
    }
    // Only a button's children are looked at for a text.
    const bool button = object.GetComponent<Button>() != nullptr;
    for (int i = 0; i < count; ++i) {
        GameObject& child = transform.GetChild(i).gameObject();
        if (button) {
            // This relies on the rows having been applied: a text still at its defaults gets the
            // whole button, while one that a row placed keeps its position, size and alignment.
            if (Text* text = child.GetComponent<Text>(); text != nullptr && !IsPlaced(child)) {
                Place(child, Pin::Fill, 0, 0, 0, 0);
                text->alignment = Text::Alignment::Centre;
                text->fontSize = theme::kBody;
            }
        }
        FillButtonTexts(child);
    }
}
}  // namespace

// Compares with a freshly made RectTransform, leaving the pivot out. A placement whose anchors,
// size and offset all equal those defaults therefore still reads as unplaced.
bool IsPlaced(const GameObject& object) {
    const auto* rect = object.GetComponent<RectTransform>();
    const RectTransform fresh;
    return rect == nullptr || rect->anchorMin != fresh.anchorMin ||
           rect->anchorMax != fresh.anchorMax || rect->sizeDelta != fresh.sizeDelta ||
           object.transform().anchoredPosition != Vector2{};
}

void Place(GameObject& object, Pin pin, float x, float y, float w, float h, Style style) {
    auto* rect = object.GetComponent<RectTransform>();
    if (rect == nullptr) {
        rect = &object.AddComponent<RectTransform>();
    }
    const Anchor anchor = AnchorOf(pin);
    if (anchor.fill) {
        // With insets 32, 64, 32, 24 the size is (-64, -88) relative to the parent, and the centre
        // moves by (0, (24 - 64) / 2) = (0, -20), down because the top inset is the larger.
        rect->anchorMin = {0, 0};
        rect->anchorMax = {1, 1};
        rect->pivot = {0.5f, 0.5f};
        rect->sizeDelta = {-(x + w), -(y + h)};
        object.transform().anchoredPosition = {(x - w) * 0.5f, (h - y) * 0.5f};
    } else if (anchor.band) {
        // Stretched sideways only and hung from the top edge. With x 24 and w 108 the width is the
        // parent's less 132 and the middle shifts by (24 - 108) / 2 = -42, which leaves 24 free at
        // the left and 108 at the right.
        rect->anchorMin = {0, 1};
        rect->anchorMax = {1, 1};
        rect->pivot = {0.5f, 1};
        rect->sizeDelta = {-(x + w), h};
        object.transform().anchoredPosition = {(x - w) * 0.5f, y};
    } else {
        rect->anchorMin = anchor.point;
        rect->anchorMax = anchor.point;
        rect->pivot = anchor.point;
        rect->sizeDelta = {w, h};
        object.transform().anchoredPosition = {x, y};
    }
    Look(object, style);
}

void WarnUnplaced(const char* scene, const std::vector<std::string>& missing) {
    for (const std::string& name : missing) {
        Log().warn("{} scene: the layout places {}, which the scene does not hold", scene, name);
    }
}

std::vector<std::string> LayOut(GameObject& root, std::span<const Placement> placements) {
    std::unordered_map<std::string_view, GameObject*> wanted;
    wanted.reserve(placements.size());
    for (const Placement& p : placements) {
        // A name listed twice gets one entry; both rows then place the same object and the later
        // one wins.
        wanted.emplace(p.name, nullptr);
    }
    Index(root, wanted);
    std::vector<std::string> missing;
    for (const Placement& p : placements) {
        // Cannot throw: each row's name was entered above and stays null when the walk did not
        // meet it.
        GameObject* found = wanted.at(p.name);
        if (found == nullptr) {
            missing.emplace_back(p.name);
            continue;
        }
        Place(*found, p.pin, p.x, p.y, p.w, p.h, p.style);
    }
    FillButtonTexts(root);
    return missing;
}

}  // namespace citydrive::scenes
