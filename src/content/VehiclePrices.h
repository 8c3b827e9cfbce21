#pragma once
#include <array>

namespace citydrive::content {

// What each vehicle of the game costs, in the order every per-vehicle list
// uses; the first one comes free. The garage shows these prices and the
// backend accepts a purchase only at one of them.
struct VehiclePrices {
    static constexpr int kVehicleCount = 5;
    static constexpr std::array<int, kVehicleCount> kPrices = {0, 500, 1000, 2500, 5000};

    static constexpr bool IsPrice(int points) {
        for (const int price : kPrices) {
            if (price > 0 && price == points) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace citydrive::content
