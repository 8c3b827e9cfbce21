#pragma once
#include <climits>
#include <vector>

#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/store/Prefs.h"

// Small steps the two vehicle screens share.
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

}  // namespace citydrive::vehicle_screen
