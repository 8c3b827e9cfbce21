#pragma once
#include <array>
#include <span>
#include <vector>

namespace citydrive {

// Who walks, boards and alights in each level: one row per level index.
class PassengerTable {
  public:
    // Objects of the level controller's lists that a pick-up switches.
    enum class ListName { arrow, traffic };
    struct Change {
        ListName list;
        int index;
        bool show;
    };
    static constexpr int kNone = -1;

    struct Row {
        // `Passenger` entries that walk to the vehicle at the pick-up.
        std::array<int, 2> walkers;
        std::vector<Change> pickupChanges;
        // `Walk` entry hidden at boarding.
        int walkHidden;
        // Seated model shown at boarding.
        int seatedModel;
        // Model k switched from seated to alighting at the drop-off.
        int dropModel;
        // `Passenger` entries shown at the drop-off.
        std::array<int, 2> dropShown;
    };

    static std::span<const Row> Rows();
    // The row of a level, or nullptr outside 0 to 49.
    static const Row* Find(int level);
};

}  // namespace citydrive
