#pragma once
#include <climits>
#include <string>
#include <vector>

#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Text.h"

// Small steps the two vehicle screens share. A reference the scene left
// unset is skipped, so one bad scene entry cannot crash a screen.
namespace citydrive::vehicle_screen {

inline bool IsOwned(int index) { return Prefs::GetInt(PreferenceKeys::Vehicle(index)) == 1; }

// A vehicle without a price in the scene can never be bought for free.
inline int PriceOf(const std::vector<int>& prices, int index) {
    if (index < 0 || index >= static_cast<int>(prices.size())) {
        Log().error("vehicle {} has no price in the scene", index);
        return INT_MAX;
    }
    return prices[static_cast<std::size_t>(index)];
}

inline void SetActive(const Handle<GameObject>& object, bool active) {
    if (GameObject* target = object.get()) {
        target->SetActive(active);
    }
}

inline void SetActiveAt(const std::vector<Handle<GameObject>>& objects, int index, bool active) {
    if (index >= 0 && index < static_cast<int>(objects.size())) {
        SetActive(objects[static_cast<std::size_t>(index)], active);
    }
}

inline void SetText(const Handle<Text>& label, const std::string& text) {
    if (Text* target = label.get()) {
        target->text = text;
    }
}

}  // namespace citydrive::vehicle_screen
