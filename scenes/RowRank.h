#pragma once
#include "platform/engine/Component.h"

namespace citydrive::scenes {

// A table row's rank: the place of its row among the rows its list shows,
// counted from one, which the view draws in the row's bold body text. It
// holds no text of its own, so the row's texts stay those the game fills,
// each at its position. Lists rank their rows best first.
class RowRank final : public Component {
  public:
    // 0 while its row stands in no list.
    int Rank() const;
};

}  // namespace citydrive::scenes
