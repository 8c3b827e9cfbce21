#include "platform/ui/InputField.h"

namespace citydrive {

void InputField::Type(const std::string& value) {
    text = value;
    ForceLabelUpdate();
    onValueChanged.Invoke(text);
    onEndEdit.Invoke(text);
}

void InputField::ForceLabelUpdate() {
    if (contentType == ContentType::Password) {
        // One mask character per code point, as the player sees it.
        std::size_t points = 0;
        for (unsigned char c : text) {
            points += (c & 0xC0) != 0x80 ? 1 : 0;
        }
        shown_.assign(points, '*');
    } else {
        shown_ = text;
    }
}

}  // namespace citydrive
