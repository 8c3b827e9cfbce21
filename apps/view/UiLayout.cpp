/*
 * Turns the active UI objects of the loaded scenes into a flat list of items in window pixels, in
 * the order they are to be drawn. Observe, run each frame, remembers since when each object has
 * been showing; Build uses those times to order layers and to animate toasts. Build walks the
 * canvases first and sets layers and toasts aside, then adds the layers, scrolls the front list
 * and puts the toasts last. A Pass holds the state of one Build, while the scroll position and the
 * times live on in UiLayout.
 */
#include "view/UiLayout.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>

#include "platform/engine/Animation.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ModalPanel.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "scenes/RowRank.h"
#include "scenes/Theme.h"

namespace citydrive::view {

namespace {
constexpr float kToastFadeIn = 0.25f;
constexpr float kToastFadeOut = 0.4f;
// How far a toast rises as it fades in, in canvas units.
constexpr float kToastRise = 20;

// An Animation alone makes a toast; on a text or a button it does not.
bool IsToast(const GameObject& o) {
    return o.GetComponent<Animation>() != nullptr && o.GetComponent<Text>() == nullptr &&
           o.GetComponent<Button>() == nullptr;
}

// A panel the scene gives a backdrop: drawn as a box of its colour.
const Image* BackdropOf(const GameObject& o) {
    // A parent is required, so a canvas root never counts as a panel. An Image that names a sprite
    // is a picture and not a backdrop.
    const Image* image = o.GetComponent<Image>();
    const bool panel = o.GetComponent<Button>() == nullptr && o.GetComponent<Text>() == nullptr &&
                       o.GetComponent<InputField>() == nullptr &&
                       o.GetComponent<Slider>() == nullptr && o.transform().parent() != nullptr;
    return panel && image != nullptr && image->sprite.empty() ? image : nullptr;
}

// A screen that covers its whole canvas, hiding what lies beneath.
bool IsCovering(const GameObject& o) {
    const Image* backdrop = BackdropOf(o);
    return backdrop != nullptr && backdrop->color == scenes::theme::kBackground;
}

// Layers are taken out of the scene's order and drawn after it, by the time they opened.
bool IsLayer(const GameObject& o) {
    return o.GetComponent<ModalPanel>() != nullptr || IsCovering(o);
}

std::vector<GameObject*> Canvases(Engine& engine) {
    std::vector<GameObject*> out;
    for (Scene* scene : engine.loadedScenes()) {
        for (const auto& root : scene->roots()) {
            if (!root->IsDestroyed() && root->activeInHierarchy() &&
                root->GetComponent<RectTransform>() != nullptr) {
                out.push_back(root.get());
            }
        }
    }
    return out;
}

std::vector<GameObject*> ActiveChildren(const GameObject& o) {
    std::vector<GameObject*> out;
    for (int i = 0; i < o.transform().childCount(); ++i) {
        GameObject& child = o.transform().GetChild(i).gameObject();
        if (child.activeInHierarchy() && !child.IsDestroyed()) {
            out.push_back(&child);
        }
    }
    return out;
}

UiItem::Align AlignOf(Text::Alignment a) {
    switch (a) {
        case Text::Alignment::Centre:
            return UiItem::Align::Centre;
        case Text::Alignment::Right:
            return UiItem::Align::Right;
        case Text::Alignment::Left:
            break;
    }
    return UiItem::Align::Left;
}

// Rectangles that do not meet give a width or height of 0, never a negative one: spans 0 to 100
// and 150 to 200 would give -50 without the max.
SDL_FRect Intersection(const SDL_FRect& a, const SDL_FRect& b) {
    const float x = std::max(a.x, b.x);
    const float y = std::max(a.y, b.y);
    const float right = std::min(a.x + a.w, b.x + b.w);
    const float bottom = std::min(a.y + a.h, b.y + b.h);
    return {x, y, std::max(0.0f, right - x), std::max(0.0f, bottom - y)};
}
}  // namespace

// Splits at a capital after a small letter, between letters and digits, and at underscores and
// spaces, then leaves out two words: "BuyCar2Button" becomes "Buy Car 2". A name with nothing
// left, such as "Button", comes back unchanged.
std::string UiLayout::Readable(const std::string& objectName) {
    std::vector<std::string> words{""};
    for (std::size_t i = 0; i < objectName.size(); ++i) {
        // The character tests are undefined for negative values, which a plain char can hold,
        // hence the unsigned type.
        const auto c = static_cast<unsigned char>(objectName[i]);
        const auto before = i > 0 ? static_cast<unsigned char>(objectName[i - 1]) : ' ';
        const bool wordStart = (std::isupper(c) && std::islower(before)) ||
                               (std::isdigit(c) && std::isalpha(before)) ||
                               (std::isalpha(c) && std::isdigit(before));
        if ((wordStart || c == '_' || c == ' ') && !words.back().empty()) {
            words.emplace_back();
        }
        if (c != '_' && c != ' ') {
            words.back() += static_cast<char>(c);
        }
    }
    // What the control is goes without saying on screen.
    std::string out;
    for (const std::string& word : words) {
        if (!word.empty() && word != "Button" && word != "Field") {
            out += (out.empty() ? "" : " ") + word;
        }
    }
    return out.empty() ? objectName : out;
}

// A panel Observe has not met counts as open since the scene began.
double UiLayout::SinceOf(const GameObject& panel) const {
    auto it = seen_.find(&panel);
    return it != seen_.end() ? it->second.since : sceneSince_;
}

void UiLayout::Observe(Engine& engine) {
    const std::vector<GameObject*> canvases = Canvases(engine);
    // The mark watches the active scene's first root without owning it, so it expires when that
    // root is freed; it is also expired on the first call. Times and scroll then start afresh.
    // With no root to mark, the next call does so again.
    const bool sceneChanged = sceneMark_.expired();
    if (sceneChanged) {
        seen_.clear();
        scroll_ = 0;
        sceneSince_ = engine.time();
        if (!engine.activeScene().roots().empty()) {
            sceneMark_ = engine.activeScene().roots().front();
        }
    }
    std::set<const GameObject*> visited;
    std::vector<GameObject*> stack(canvases.begin(), canvases.end());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        visited.insert(o);
        auto it = seen_.find(o);
        // A freed object's address can come back for a new one.
        if (it == seen_.end() || it->second.object.lock().get() != o) {
            seen_[o] = Seen{o->handle().weak(), sceneChanged ? sceneSince_ : engine.time()};
        }
        for (GameObject* child : ActiveChildren(*o)) {
            stack.push_back(child);
        }
    }
    // An object that was hidden or removed loses its time. Shown again, it counts as newly opened,
    // so a popup comes to the front and a toast plays from its start.
    std::erase_if(seen_, [&](const auto& entry) { return !visited.contains(entry.first); });
}

// What one Build gathers while it walks the scenes. `focused` is only compared by address.
struct UiLayout::Pass {
    const GameObject* focused;
    // Pixels a canvas unit, and the canvas's height in units: canvas rects
    // have y up, the screen's go down.
    float scale = 1;
    float canvasHeight = scenes::theme::kCanvasHeight;
    bool overWorld = false;
    std::vector<UiItem> items{};
    // Drawn after the rest, each over what came before.
    std::vector<std::pair<GameObject*, UiRect>> layers{};
    std::vector<std::pair<GameObject*, UiRect>> toasts{};
    // The lists met, each with how far its rows run past it, in pixels.
    struct List {
        // The rows are the items from firstItem up to, but not including, endItem. The list's own
        // panel lies before them.
        std::size_t firstItem;
        std::size_t endItem;
        float overflow;
    };
    std::vector<List> lists{};

    // Turns the y axis over: with a canvas 600 high and a scale of 2, a rectangle at y 100 and 50
    // high has its top at (600 - 100 - 50) * 2 = 900 pixels.
    SDL_FRect ToScreen(const UiRect& r) const {
        return {r.x * scale, (canvasHeight - r.y - r.h) * scale, r.w * scale, r.h * scale};
    }
    // Small windows stop at size 8: 14 at a scale of 0.5 rounds to 7 and is raised.
    int Font(int size) const {
        return std::max(8, static_cast<int>(std::lround(static_cast<float>(size) * scale)));
    }

    // The reference points into `items` and is good only until the next Add, so callers finish the
    // item before they walk any children.
    UiItem& Add(UiItem::Kind kind, GameObject& o, const UiRect& rect, float alpha) {
        UiItem item;
        item.kind = kind;
        item.rect = ToScreen(rect);
        item.object = o.handle();
        item.name = o.name();
        item.alpha = alpha;
        item.overWorld = overWorld;
        items.push_back(std::move(item));
        return items.back();
    }

    // The words the scene puts on a button; none, where it puts none.
    static const Text* ButtonLabel(const GameObject& o) {
        // Looks at direct children only and takes the first one with words in it.
        for (GameObject* child : ActiveChildren(o)) {
            if (const Text* t = child->GetComponent<Text>(); t != nullptr && !t->text.empty()) {
                return t;
            }
        }
        return nullptr;
    }

    void AddText(GameObject& o, const Text& text, const UiRect& r, float alpha) {
        UiItem& item = Add(UiItem::Kind::Text, o, r, alpha);
        item.text = text.text;
        item.fontSize = Font(text.fontSize);
        item.bold = text.bold;
        item.align = AlignOf(text.alignment);
        item.color = text.color;
    }

    void AddButton(GameObject& o, const Button& button, const UiRect& r, float alpha) {
        UiItem& item = Add(UiItem::Kind::Button, o, r, alpha);
        if (const Text* label = ButtonLabel(o)) {
            item.text = label->text;
            item.fontSize = Font(label->fontSize);
            item.bold = label->bold;
        }
        item.enabled = button.interactable;
        item.focused = focused == &o;
        // Without an Image the colour stays at its default, for which DrawButton puts in the
        // theme's own.
        if (const Image* image = o.GetComponent<Image>()) {
            item.color = image->color;
        }
    }

    void AddField(GameObject& o, const InputField& field, const UiRect& r, float alpha) {
        UiItem& item = Add(UiItem::Kind::Field, o, r, alpha);
        item.text = field.shownText();
        if (item.text.empty()) {
            item.placeholder = field.placeholder;
        }
        item.fontSize = Font(scenes::theme::kBody);
        item.enabled = field.interactable;
        item.color = field.backgroundColor;
        item.focused = focused == &o;
    }

    void AddSlider(GameObject& o, const Slider& slider, const UiRect& r, float alpha) {
        UiItem& item = Add(UiItem::Kind::Slider, o, r, alpha);
        const float span = slider.maxValue - slider.minValue;
        // Equal ends would divide by zero, so such a slider shows empty. A value of 2.5 between 0
        // and 10 gives 0.25.
        item.fill =
            span != 0 ? std::clamp((slider.value() - slider.minValue) / span, 0.0f, 1.0f) : 0.0f;
    }

    void AddImage(GameObject& o, const Image& image, const UiRect& r, float alpha) {
        UiItem& item = Add(UiItem::Kind::Image, o, r, alpha);
        item.text = image.sprite;
        item.color = image.color;
        item.fill = image.fillAmount;
        item.fontSize = Font(scenes::theme::kSmall);
    }

    void AddRank(GameObject& o, const scenes::RowRank& rank, const UiRect& r, float alpha) {
        UiItem& item = Add(UiItem::Kind::Text, o, r, alpha);
        item.text = std::to_string(rank.Rank());
        item.fontSize = Font(scenes::theme::kBody);
        item.bold = true;
        item.color = Text{}.color;
    }

    // The object's own item: what it is decides how it is drawn.
    void AddOwn(GameObject& o, const UiRect& r, float alpha) {
        // The first match wins, so the order matters. A button's or field's Image makes no item of
        // its own, and a backdrop must be tested before a plain Image, because it has an Image
        // too.
        if (const auto* rank = o.GetComponent<scenes::RowRank>()) {
            AddRank(o, *rank, r, alpha);
        } else if (const Button* button = o.GetComponent<Button>()) {
            AddButton(o, *button, r, alpha);
        } else if (const InputField* field = o.GetComponent<InputField>()) {
            AddField(o, *field, r, alpha);
        } else if (const Slider* slider = o.GetComponent<Slider>()) {
            AddSlider(o, *slider, r, alpha);
        } else if (const Text* text = o.GetComponent<Text>()) {
            AddText(o, *text, r, alpha);
        } else if (const Image* backdrop = BackdropOf(o)) {
            UiItem& item = Add(UiItem::Kind::Panel, o, r, alpha);
            item.box = true;
            item.color = backdrop->color;
            // A list's rows in alternating shades.
            if (item.color == scenes::theme::kRow && o.transform().GetSiblingIndex() % 2 == 1) {
                item.color = scenes::theme::kRowAlternate;
            }
        } else if (const Image* image = o.GetComponent<Image>()) {
            AddImage(o, *image, r, alpha);
        } else {
            // A bare container still gets an item, so it can be found by name, but without a box
            // nothing is painted for it.
            Add(UiItem::Kind::Panel, o, r, alpha);
        }
    }

    // Forgets what a covering screen hides: the items before `end`.
    void DropBefore(std::size_t end) {
        // careful: a list found before it would keep indices into the erased part.
        std::erase_if(lists, [&](const List& l) { return l.firstItem < end; });
        // Ranges are indices into `items`, so they move with it: with `end` at 8, a list over 10
        // to 14 becomes 2 to 6. Toasts set aside earlier are untouched and still appear.
        for (List& l : lists) {
            l.firstItem -= end;
            l.endItem -= end;
        }
        items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(end));
    }

    // The object and all it holds, in the scene's order, each in its
    // parent's rectangle. Layers and toasts wait for their turn.
    void Walk(GameObject& o, const UiRect& parent, float alpha, bool asLayer = false) {
        // A canvas is the whole of its rectangle, whatever its own says.
        const auto* own = o.GetComponent<RectTransform>();
        const UiRect r =
            own != nullptr && o.transform().parent() != nullptr ? own->RectIn(parent) : parent;
        // asLayer marks an object whose turn has come. Without it a layer would be set aside again
        // on each round and DrawLayers would never finish.
        if (!asLayer && o.transform().parent() != nullptr) {
            if (IsLayer(o)) {
                layers.emplace_back(&o, r);
                return;
            }
            if (IsToast(o)) {
                toasts.emplace_back(&o, r);
                return;
            }
        }
        AddOwn(o, r, alpha);
        // Taken after AddOwn, so the panel's own box is neither clipped nor scrolled with its
        // rows.
        const std::size_t first = items.size();
        float lowest = r.y;
        const bool button = o.GetComponent<Button>() != nullptr;
        for (GameObject* child : ActiveChildren(o)) {
            // A button's words are drawn on it.
            if (button && child->GetComponent<Text>() != nullptr) {
                continue;
            }
            if (const auto* rect = child->GetComponent<RectTransform>()) {
                // With y pointing up, the lowest row is the one with the smallest y.
                lowest = std::min(lowest, rect->RectIn(r).y);
            }
            Walk(*child, r, alpha);
        }
        // Rows running past a panel's bottom make it a list.
        if (lowest < r.y - 0.5f && !button && o.GetComponent<InputField>() == nullptr) {
            // Half a unit of slack keeps rounding from making a list. A panel at y 100 whose
            // lowest row is at -50 overflows by 150 units, or 300 pixels at a scale of 2.
            lists.push_back({first, items.size(), (r.y - lowest) * scale});
            const SDL_FRect shown = ToScreen(r);
            for (std::size_t i = first; i < items.size(); ++i) {
                // Children were walked first, so a row may already carry the clip of an inner
                // list; it must stay inside both.
                items[i].clip = items[i].clipped ? Intersection(items[i].clip, shown) : shown;
                items[i].clipped = true;
            }
        }
    }
};

void UiLayout::DrawLayers(Pass& pass, const UiRect& canvas) const {
    // In the order they opened; one shown since its scene began opened with
    // it, before any other. A layer inside a layer waits for the next round.
    while (!pass.layers.empty()) {
        std::vector<std::pair<GameObject*, UiRect>> found = std::move(pass.layers);
        // A moved-from vector has no promised content, so it is emptied before Walk adds the
        // layers of the next round.
        pass.layers.clear();
        // The sort is stable, so layers opened at the same time keep the scene's order.
        std::stable_sort(found.begin(), found.end(), [this](const auto& a, const auto& b) {
            return SinceOf(*a.first) < SinceOf(*b.first);
        });
        for (const auto& [layer, rect] : found) {
            const std::size_t before = pass.items.size();
            const bool popup = layer->GetComponent<ModalPanel>() != nullptr;
            if (popup) {
                UiItem& dim = pass.Add(UiItem::Kind::Panel, *layer, canvas, 1);
                // The backdrop comes before the popup's own panel, and SceneView::Find returns the
                // first match, so it must not share the name.
                dim.name.clear();
                dim.dim = true;
            }
            // An index and not a reference, because Walk may move the items in memory.
            const std::size_t own = pass.items.size();
            pass.Walk(*layer, rect, 1, true);
            if (popup && own < pass.items.size()) {
                pass.items[own].newest = true;
            }
            // `before` was taken ahead of the layer's own items, so only what lies beneath it
            // goes.
            if (IsCovering(*layer)) {
                pass.DropBefore(before);
            }
        }
    }
}

void UiLayout::ScrollFrontList(Pass& pass) {
    // The last list met is the front one.
    mostScroll_ = pass.lists.empty() ? 0.0f : pass.lists.back().overflow;
    // The overflow can shrink between builds, so the position is limited again each time: 350
    // becomes 300 when the rows run 300 pixels past.
    scroll_ = std::clamp(scroll_, 0.0f, mostScroll_);
    if (!pass.lists.empty()) {
        const Pass::List& front = pass.lists.back();
        for (std::size_t i = front.firstItem; i < front.endItem; ++i) {
            // Only the rectangles move. The clips stay with the panel, so rows slide out of sight
            // at its edges.
            pass.items[i].rect.y -= scroll_;
        }
    }
}

void UiLayout::AddToasts(Pass& pass, double now) const {
    for (const auto& [toast, rect] : pass.toasts) {
        const Animation* animation = toast->GetComponent<Animation>();
        const auto length = static_cast<float>(animation->length);
        const auto t = static_cast<float>(now - SinceOf(*toast));
        // With a length of 2, a toast at 0.125 is half faded in and 10 units below its place; at
        // 1.8 it is half faded out. Once its length is over it stays at 0.15 for as long as it is
        // active.
        const float in = std::clamp(t / kToastFadeIn, 0.0f, 1.0f);
        const float out = std::clamp((length - t) / kToastFadeOut, 0.0f, 1.0f);
        const float alpha = std::max(0.15f, std::min(in, out));
        const std::size_t at = pass.items.size();
        UiRect risen = rect;
        risen.y -= (1 - in) * kToastRise;
        pass.Walk(*toast, risen, alpha, true);
        pass.items[at].box = true;
        pass.items[at].color = scenes::theme::kToast;
        for (std::size_t i = at; i < pass.items.size(); ++i) {
            // Set on the toast and all it holds, so that none of its panels stops
            // SceneView::ControlAt from reaching what lies beneath.
            pass.items[i].toast = true;
        }
    }
}

std::vector<UiItem> UiLayout::Build(Engine& engine, float width, float height, bool overWorld,
                                    const GameObject* focused) {
    Pass pass{focused};
    // The smaller ratio makes the theme's canvas fit both ways. The spare room in the other
    // direction goes to the canvas, which grows to fill the window. Both sizes must be above zero,
    // as the scale is divided by.
    pass.scale =
        std::min(width / scenes::theme::kCanvasWidth, height / scenes::theme::kCanvasHeight);
    pass.canvasHeight = height / pass.scale;
    pass.overWorld = overWorld;
    const UiRect canvas{0, 0, width / pass.scale, pass.canvasHeight};
    for (GameObject* root : Canvases(engine)) {
        pass.Walk(*root, canvas, 1);
    }
    // Scrolling has to wait for the layers, since one of them may hold the front list or drop the
    // lists beneath it.
    DrawLayers(pass, canvas);
    ScrollFrontList(pass);
    // Toasts on top of everything.
    AddToasts(pass, engine.time());
    // A member is not moved out on return by itself, so without std::move the whole list would be
    // copied.
    return std::move(pass.items);
}

}  // namespace citydrive::view
