#pragma once
#include <SDL.h>

#include <string>

#include "view/Painter.h"

namespace citydrive::view {

// The pictures the scenes name, drawn as small vector shapes of our own:
// coins, mail markers, the padlock, the switch, the sign-in mark. Nothing is
// loaded from a file, so every picture looks the same on every machine.
class Icons {
  public:
    // Draws `sprite` fitted into `rect`; false when it is not one of ours
    // (an empty sprite included), and then nothing is drawn.
    static bool Draw(Painter& painter, const std::string& sprite, const SDL_FRect& rect,
                     float alpha);
    static bool Knows(const std::string& sprite);
};

}  // namespace citydrive::view
