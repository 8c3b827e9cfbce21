#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

class Button;
class Text;

// A panel that opens over the screen beneath it, as a popup: a view dims
// what lies beneath, shows the panel in front with its title at the top,
// and lets Escape press its close button.
class ModalPanel final : public Component {
  public:
    Handle<Text> title;
    Handle<Button> close;
};

}  // namespace citydrive
