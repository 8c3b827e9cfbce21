/*
 * Turns each drawn frame into transcript lines, but only when something worth telling has changed.
 * AfterFrame must run once per frame, because it counts frames to decide that the controls have
 * settled. Controls and vehicle are compared with what was last written, each on its own.
 */
#include "WindowTrace.h"

#include <fmt/format.h>

#include <cmath>

#include "Transcript.h"
#include "platform/engine/GameObject.h"
#include "view/SceneView.h"

namespace citydrive {

namespace {
const char* KindWord(view::UiItem::Kind kind) {
    switch (kind) {
        case view::UiItem::Kind::Panel:
            return "panel";
        case view::UiItem::Kind::Button:
            return "button";
        case view::UiItem::Kind::Field:
            return "field";
        case view::UiItem::Kind::Slider:
            return "slider";
        default:
            return nullptr;
    }
}
}  // namespace

std::string WindowTrace::ControlsLine(const view::SceneView& view) {
    std::string line;
    for (const view::UiItem& item : view.ui()) {
        const char* kind = KindWord(item.kind);
        if (kind == nullptr || item.name.empty() || item.dim || item.toast) {
            continue;
        }
        // One entry reads like "button go 10 20 80 24 off", with entries parted by "; ".
        line += fmt::format("{}{} {} {} {} {} {}", line.empty() ? "" : "; ", kind, item.name,
                            std::lround(item.rect.x), std::lround(item.rect.y),
                            std::lround(item.rect.w), std::lround(item.rect.h));
        if (item.kind != view::UiItem::Kind::Panel && !item.enabled) {
            line += " off";
        }
    }
    return line;
}

void WindowTrace::AfterFrame(const view::SceneView& view, Transcript& transcript) {
    std::string controls = ControlsLine(view);
    seenFrames_ = controls == seen_ ? seenFrames_ + 1 : 1;
    seen_ = std::move(controls);
    // The count reaches four once per unbroken run, and a set that flickers but returns to the one
    // last written adds no line.
    if (seenFrames_ == kSettledFrames && seen_ != controls_) {
        controls_ = seen_;
        transcript.Line("controls: " + (controls_.empty() ? std::string("none") : controls_));
    }
    for (const view::WorldItem& item : view.world()) {
        if (item.kind != view::WorldItem::Kind::Vehicle) {
            continue;
        }
        const Vector3 at = item.position;
        // Measured from the last written place, so slow movement adds up: at 0.4 a frame the third
        // frame writes. Height is ignored.
        if (!vehicle_ || std::hypot(at.x - vehicle_->x, at.z - vehicle_->z) >= 1.0f) {
            vehicle_ = at;
            transcript.Line(fmt::format("vehicle at {:.1f} {:.1f}", at.x, at.z));
        }
        return;
    }
    vehicle_.reset();
}

}  // namespace citydrive
