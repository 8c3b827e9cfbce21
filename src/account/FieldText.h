#pragma once
#include <string>

#include "platform/engine/Handle.h"
#include "platform/ui/InputField.h"

namespace citydrive {

// The text of a field the scene may have left unset (reads as empty).
inline std::string FieldText(const Handle<InputField>& field) {
    const InputField* f = field.get();
    return f != nullptr ? f->text : std::string();
}

// Replaces a field's text and shows it at once.
inline void SetFieldText(const Handle<InputField>& field, const std::string& text) {
    if (InputField* f = field.get()) {
        f->text = text;
        f->ForceLabelUpdate();
    }
}

}  // namespace citydrive
