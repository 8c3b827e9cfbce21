#include "view/UiLayout.h"

#include <algorithm>
#include <cctype>
#include <set>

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

namespace citydrive::view {

namespace {
constexpr float kGap = 8;
constexpr float kPad = 10;
constexpr float kToastFadeIn = 0.25f;
constexpr float kToastFadeOut = 0.4f;

bool IsWidget(const GameObject& o) {
    return o.GetComponent<Text>() != nullptr || o.GetComponent<Button>() != nullptr ||
           o.GetComponent<InputField>() != nullptr || o.GetComponent<Slider>() != nullptr ||
           o.GetComponent<Image>() != nullptr;
}

bool IsLine(const GameObject& o) {
    return o.GetComponent<Text>() != nullptr && o.GetComponent<Button>() == nullptr;
}

bool IsToast(const GameObject& o) { return !IsWidget(o) && o.GetComponent<Animation>() != nullptr; }

// Whether anything below the object would be drawn.
bool HasContent(const GameObject& o) {
    if (!o.activeInHierarchy()) {
        return false;
    }
    if (const Text* text = o.GetComponent<Text>(); text != nullptr && text->isActiveAndEnabled()) {
        if (!text->text.empty() || o.GetComponent<Button>() != nullptr) {
            return true;
        }
    } else if (IsWidget(o)) {
        return true;
    }
    for (int i = 0; i < o.transform().childCount(); ++i) {
        if (HasContent(o.transform().GetChild(i).gameObject())) {
            return true;
        }
    }
    return false;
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
}  // namespace

std::string UiLayout::Readable(const std::string& objectName) {
    std::vector<std::string> words{""};
    for (std::size_t i = 0; i < objectName.size(); ++i) {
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

double UiLayout::SinceOf(const GameObject& panel) const {
    auto it = seen_.find(&panel);
    return it != seen_.end() ? it->second.since : sceneSince_;
}

void UiLayout::Observe(Engine& engine) {
    const std::vector<GameObject*> canvases = Canvases(engine);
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
        if (IsWidget(*o)) {
            continue;
        }
        for (GameObject* child : ActiveChildren(*o)) {
            stack.push_back(child);
        }
    }
    std::erase_if(seen_, [&](const auto& entry) { return !visited.contains(entry.first); });
}

struct UiLayout::Pass {
    const Measure& measure;
    const GameObject* focused;
    float scale;
    bool shrink = false;
    GameObject* newest = nullptr;
    // The popup in front, drawn on its own over the rest; its title and
    // close button have their own places at its top.
    GameObject* modal = nullptr;
    std::set<const GameObject*> placedApart{};
    std::vector<UiItem> items{};
    std::vector<GameObject*> toasts{};

    int Font(int size) const {
        return std::max(8, static_cast<int>(static_cast<float>(size) * 1.15f * scale));
    }

    UiItem& Add(UiItem::Kind kind, GameObject& o, SDL_FRect rect) {
        UiItem item;
        item.kind = kind;
        item.rect = rect;
        item.object = o.handle();
        item.name = o.name();
        items.push_back(std::move(item));
        return items.back();
    }

    // The size a control takes in a row.
    SDL_FPoint SizeOf(GameObject& o, float rowWidth) const {
        const float h = 36 * scale;
        if (const Text* text = o.GetComponent<Text>();
            text != nullptr && o.GetComponent<Button>() == nullptr) {
            const TextSize m = measure(text->text, Font(text->fontSize));
            return {std::min(rowWidth, static_cast<float>(m.w) + 8),
                    std::max(static_cast<float>(m.h) + 6, 20 * scale)};
        }
        if (o.GetComponent<Button>() != nullptr) {
            const TextSize m = measure(ButtonLabel(o), Font(14));
            const float label = static_cast<float>(m.w) + 28 * scale + BadgeWidth(o);
            return {std::min(rowWidth, std::max(140 * scale, label)), h};
        }
        if (o.GetComponent<InputField>() != nullptr) {
            return {std::min(rowWidth, 300 * scale), h};
        }
        if (o.GetComponent<Slider>() != nullptr) {
            return {std::min(rowWidth, 220 * scale), 28 * scale};
        }
        const Image* image = o.GetComponent<Image>();
        const TextSize m = measure(image->sprite, Font(11));
        return {std::max(44 * scale, static_cast<float>(m.w) + 12), 44 * scale};
    }

    // A picture on a button (a lock) is a badge at its right end.
    static const GameObject* Badge(const GameObject& o) {
        for (GameObject* child : ActiveChildren(o)) {
            if (child->GetComponent<Image>() != nullptr && child->GetComponent<Text>() == nullptr) {
                return child;
            }
        }
        return nullptr;
    }
    float BadgeWidth(const GameObject& o) const {
        const GameObject* badge = Badge(o);
        // A badge is an icon: a square as tall as the text inside the button.
        return badge != nullptr ? static_cast<float>(measure("Ag", Font(14)).h) + 4 : 0.0f;
    }

    // The words the scene puts on a button; none, where it puts none.
    static std::string ButtonLabel(const GameObject& o) {
        for (GameObject* child : ActiveChildren(o)) {
            if (const Text* t = child->GetComponent<Text>(); t != nullptr && !t->text.empty()) {
                return t->text;
            }
        }
        return "";
    }

    void Widget(GameObject& o, SDL_FRect r, float alpha) {
        if (Button* button = o.GetComponent<Button>()) {
            UiItem& item = Add(UiItem::Kind::Button, o, r);
            item.text = ButtonLabel(o);
            item.fontSize = Font(14);
            item.enabled = button->interactable;
            item.alpha = alpha;
            if (const Image* image = o.GetComponent<Image>()) {
                item.color = image->color;
            }
            if (GameObject* badge = const_cast<GameObject*>(Badge(o))) {
                const float w = BadgeWidth(o);
                item.inset = w + 4;
                const Image* image = badge->GetComponent<Image>();
                UiItem& b =
                    Add(UiItem::Kind::Image, *badge, {r.x + r.w - w - 4, r.y + 6, w, r.h - 12});
                b.text = image->sprite;
                b.color = image->color;
                b.fontSize = Font(9);
                b.alpha = alpha;
            }
            return;
        }
        if (InputField* field = o.GetComponent<InputField>()) {
            UiItem& item = Add(UiItem::Kind::Field, o, r);
            item.text = field->shownText();
            if (item.text.empty()) {
                item.placeholder = field->placeholder;
            }
            item.fontSize = Font(14);
            item.enabled = field->interactable;
            item.color = field->backgroundColor;
            item.focused = focused == &o;
            item.alpha = alpha;
            return;
        }
        if (Slider* slider = o.GetComponent<Slider>()) {
            UiItem& item = Add(UiItem::Kind::Slider, o, r);
            const float span = slider->maxValue - slider->minValue;
            item.fill = span != 0
                            ? std::clamp((slider->value() - slider->minValue) / span, 0.0f, 1.0f)
                            : 0.0f;
            item.alpha = alpha;
            return;
        }
        if (const Text* text = o.GetComponent<Text>()) {
            UiItem& item = Add(UiItem::Kind::Text, o, r);
            item.text = text->text;
            item.fontSize = Font(text->fontSize);
            item.color = text->color;
            item.alpha = alpha;
            return;
        }
        const Image* image = o.GetComponent<Image>();
        UiItem& item = Add(UiItem::Kind::Image, o, r);
        item.text = image->sprite;
        item.color = image->color;
        item.fill = image->fillAmount;
        item.fontSize = Font(11);
        item.alpha = alpha;
    }

    // Lays the panel's content out from (x, y) in `width`; returns the height.
    float Section(GameObject& panel, float x, float y, float width, float alpha) {
        float rowX = x;
        float rowY = y;
        float rowH = 0;
        auto newRow = [&] {
            if (rowH > 0) {
                rowY += rowH + kGap;
            }
            rowX = x;
            rowH = 0;
        };
        for (GameObject* child : ActiveChildren(panel)) {
            if (!HasContent(*child) || child == modal || placedApart.contains(child)) {
                continue;
            }
            if (IsToast(*child)) {
                toasts.push_back(child);
                continue;
            }
            if (IsWidget(*child)) {
                const SDL_FPoint size = SizeOf(*child, width);
                // A text is a line of its own; controls share rows.
                const bool line = IsLine(*child);
                if (rowX > x && (line || rowX + size.x > x + width)) {
                    newRow();
                }
                Widget(*child, {rowX, rowY, size.x, size.y}, alpha);
                rowX += size.x + kGap;
                rowH = std::max(rowH, size.y);
                if (line) {
                    newRow();
                }
                continue;
            }
            newRow();
            rowY += Box(*child, x, rowY, width, alpha);
        }
        newRow();
        return std::max(0.0f, rowY - y - kGap);
    }

    // A panel drawn as a box around its content; returns its height.
    float Box(GameObject& panel, float x, float y, float width, float alpha) {
        const std::size_t at = items.size();
        Add(UiItem::Kind::Panel, panel, {x, y, width, 0});
        const float inner = Section(panel, x + kPad, y + kPad, width - 2 * kPad, alpha);
        const float h = inner + 2 * kPad;
        items[at].rect.h = h;
        if (shrink) {
            // Over the city a panel is only as wide as what it holds.
            float right = x + kPad;
            for (std::size_t i = at + 1; i < items.size(); ++i) {
                right = std::max(right, items[i].rect.x + items[i].rect.w);
            }
            items[at].rect.w = std::min(width, right + kPad - x);
        }
        items[at].alpha = alpha;
        items[at].newest = &panel == newest;
        return h + kGap;
    }

    // The popup in front: its title at the top left, its close control at
    // the top right, its content below; returns its height.
    float ModalBox(GameObject& panel, float x, float y, float width) {
        const auto* popup = panel.GetComponent<ModalPanel>();
        const std::size_t at = items.size();
        Add(UiItem::Kind::Panel, panel, {x, y, width, 0});
        const float side = 36 * scale;
        const float top = y + kPad;
        if (Text* title = popup->title.get(); title != nullptr && title->isActiveAndEnabled()) {
            placedApart.insert(&title->gameObject());
            UiItem& heading = Add(UiItem::Kind::Text, title->gameObject(),
                                  {x + kPad, top, width - 3 * kPad - side, side});
            heading.text = title->text;
            heading.fontSize = Font(title->fontSize);
            heading.color = title->color;
        }
        if (Button* close = popup->close.get();
            close != nullptr && close->gameObject().activeInHierarchy()) {
            placedApart.insert(&close->gameObject());
            Widget(close->gameObject(), {x + width - kPad - side, top, side, side}, 1);
        }
        const float contentTop = top + side + kGap;
        const float inner = Section(panel, x + kPad, contentTop, width - 2 * kPad, 1);
        const float h = contentTop - y + inner + kPad;
        items[at].rect.h = h;
        items[at].newest = true;
        return h;
    }
};

std::vector<UiItem> UiLayout::Build(Engine& engine, float width, float height, bool overWorld,
                                    const Measure& measure, const GameObject* focused) {
    Pass pass{measure, focused, std::clamp(height / 720.0f, 0.7f, 2.0f), overWorld, nullptr,
              {},      {}};
    // The panel that showed last, after the scene began and not a toast.
    // Of panels that showed together, the outermost: a screen opening with
    // its cards is one popup.
    double newestSince = sceneSince_;
    int newestDepth = 0;
    auto depthOf = [](const GameObject& o) {
        int depth = 0;
        for (const Transform* t = o.transform().parent(); t != nullptr; t = t->parent()) {
            ++depth;
        }
        return depth;
    };
    for (const auto& [object, seen] : seen_) {
        GameObject* o = seen.object.lock().get();
        if (o == nullptr || o != object || seen.since <= sceneSince_ || IsWidget(*o) ||
            IsToast(*o) || o->transform().parent() == nullptr || !HasContent(*o)) {
            continue;
        }
        const int depth = depthOf(*o);
        if (seen.since > newestSince || (seen.since == newestSince && depth < newestDepth)) {
            newestSince = seen.since;
            newestDepth = depth;
            pass.newest = o;
        }
    }
    // The popup that opened last and still shows stands in front of the
    // rest, which keeps its places, dimmed.
    double frontSince = -1;
    for (const auto& [object, seen] : seen_) {
        GameObject* o = seen.object.lock().get();
        if (o != nullptr && o == object && o->GetComponent<ModalPanel>() != nullptr &&
            o->activeInHierarchy() && seen.since > frontSince) {
            pass.modal = o;
            frontSince = seen.since;
        }
    }
    if (pass.modal != nullptr) {
        pass.newest = nullptr;
    }
    // Canvases stack too, the one holding the newest panel first.
    std::vector<GameObject*> canvases = Canvases(engine);
    std::stable_partition(canvases.begin(), canvases.end(), [&](const GameObject* canvas) {
        for (const Transform* t = pass.newest != nullptr ? &pass.newest->transform() : nullptr;
             t != nullptr; t = t->parent()) {
            if (&t->gameObject() == canvas) {
                return true;
            }
        }
        return false;
    });
    const float margin = 16;
    float y = margin;
    for (GameObject* canvas : canvases) {
        const float column =
            overWorld ? width - 2 * margin : std::min(width - 2 * margin, 980.0f * pass.scale);
        const float x = (width - column) * 0.5f;
        // The canvas's own texts and controls first, in one band.
        float rowX = x;
        float rowH = 0;
        std::vector<GameObject*> panels;
        for (GameObject* child : ActiveChildren(*canvas)) {
            if (!HasContent(*child) || child == pass.modal) {
                continue;
            }
            if (IsToast(*child)) {
                pass.toasts.push_back(child);
            } else if (IsWidget(*child)) {
                const SDL_FPoint size = pass.SizeOf(*child, column);
                if (rowX > x && rowX + size.x > x + column) {
                    rowX = x;
                    y += rowH + kGap;
                    rowH = 0;
                }
                pass.Widget(*child, {rowX, y, size.x, size.y}, 1);
                rowX += size.x + kGap;
                rowH = std::max(rowH, size.y);
            } else {
                panels.push_back(child);
            }
        }
        y += rowH > 0 ? rowH + kGap : 0;
        const std::size_t firstItem = pass.items.size();
        float columnTop = y;
        // The canvas's panel that holds the newest one goes first.
        GameObject* first = nullptr;
        for (Transform* t = pass.newest != nullptr ? &pass.newest->transform() : nullptr;
             t != nullptr; t = t->parent()) {
            if (t->parent() == &canvas->transform()) {
                first = &t->gameObject();
            }
        }
        if (first != nullptr) {
            y += pass.Box(*first, x, y, column, 1);
        }
        for (GameObject* panel : panels) {
            if (panel != first) {
                y += pass.Box(*panel, x, y, column, 1);
            }
        }
        if (overWorld) {
            // Over the city the panels stand at the bottom, the city in between.
            const float shift = std::max(0.0f, height - margin - (y - kGap) - columnTop);
            for (std::size_t i = firstItem; i < pass.items.size(); ++i) {
                pass.items[i].rect.y += shift;
            }
        }
    }
    std::size_t scrolled = 0;
    if (pass.modal != nullptr) {
        // The dimmed screen beneath stays put; the popup scrolls when taller
        // than the window.
        UiItem& dim = pass.Add(UiItem::Kind::Panel, *pass.modal, {0, 0, width, height});
        dim.name.clear();
        dim.dim = true;
        scrolled = pass.items.size();
        const float w = std::min(width - 2 * margin, 760.0f * pass.scale);
        const float h = pass.ModalBox(*pass.modal, (width - w) * 0.5f, 0, w);
        const float top = std::max(margin, (height - h) * 0.5f);
        for (std::size_t i = scrolled; i < pass.items.size(); ++i) {
            pass.items[i].rect.y += top;
        }
        y = top + h + margin;
    }
    contentHeight_ = y;
    // A screen taller than the window scrolls; over the city nothing does.
    mostScroll_ = overWorld ? 0.0f : std::max(0.0f, y - height);
    scroll_ = std::clamp(scroll_, 0.0f, mostScroll_);
    for (std::size_t i = scrolled; i < pass.items.size(); ++i) {
        pass.items[i].rect.y -= scroll_;
    }
    // Toasts float at the bottom, fading in and out over their animation.
    float bottom = height - 24 * pass.scale;
    for (GameObject* toast : pass.toasts) {
        const Animation* animation = toast->GetComponent<Animation>();
        const auto length = static_cast<float>(animation->length);
        const auto t = static_cast<float>(engine.time() - SinceOf(*toast));
        const float in = std::clamp(t / kToastFadeIn, 0.0f, 1.0f);
        const float out = std::clamp((length - t) / kToastFadeOut, 0.0f, 1.0f);
        const float alpha = std::max(0.15f, std::min(in, out));
        const float w = std::min(width - 32, 520 * pass.scale);
        const std::size_t at = pass.items.size();
        const float h = pass.Box(*toast, (width - w) * 0.5f, 0, w, alpha) - kGap;
        const float top = bottom - h + (1 - in) * 20 * pass.scale;
        for (std::size_t i = at; i < pass.items.size(); ++i) {
            pass.items[i].rect.y += top;
            pass.items[i].toast = true;
        }
        bottom = top - kGap;
    }
    return std::move(pass.items);
}

}  // namespace citydrive::view
