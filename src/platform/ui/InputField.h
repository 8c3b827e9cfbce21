#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/EventHook.h"
#include "platform/engine/Math.h"

namespace citydrive {

// A text field the player types into. A password field shows its text
// masked; switching the content type takes effect on screen at the next
// ForceLabelUpdate.
class InputField final : public Component {
  public:
    enum class ContentType { Standard, Password };

    std::string text;
    ContentType contentType = ContentType::Standard;
    // Shown greyed while the field is empty: what it asks for.
    std::string placeholder;
    Color backgroundColor;
    bool interactable = true;
    EventHook<const std::string&> onValueChanged;
    EventHook<const std::string&> onEndEdit;

    // Types as a player would: replaces the text and fires the hooks.
    void Type(const std::string& value);
    void ForceLabelUpdate();
    // What the screen shows right now.
    const std::string& shownText() const { return shown_; }

  private:
    std::string shown_;
};

}  // namespace citydrive
