/*
 * Holds the placement tables of the level, start and selection screens and applies them with
 * LayOut. The level screen first gets three texts added under its panels, since its table places
 * them by name like the rest. Names without an object are returned to the caller. Offsets are in
 * canvas units with y up, so among rows pinned to a top edge the lower ones have the more negative
 * values.
 */
#include "scenes/layout/LevelLayout.h"

#include "scenes/SceneKit.h"
#include "scenes/ScreenLayout.h"
#include "scenes/Theme.h"

namespace citydrive::scenes {

namespace {
using P = Pin;
using S = Style;
// The bottom row's inner offsets are plain numbers built on this margin of 24: EngineOff at 24 +
// 150 + 12 = 186, HornOn at 186 + 150 + 12 = 348, SteeringWheel at 24 + 130 + 12 = 166 from the
// right. They have to change along with the margin or a button's width.
constexpr float kM = theme::kMargin;
// The driving controls are larger than a menu's: they are pressed while
// watching the road.
constexpr float kDrive = 56;

// The level's figures along the top with their labels, the pause at the top
// right, what to do next above the driving controls along the bottom.
constexpr Placement kLevel[] = {
    {"HudBar", P::Band, 0, 0, 0, 64, S::Bar},
    {"HudLevelText", P::TopLeft, kM, -16, 140, 32, S::Title},
    {"HudPointsLabel", P::TopLeft, 190, -22, 64, 24, S::Muted},
    {"Coins", P::TopLeft, 254, -16, 110, 32, S::Title},
    {"HudCoinsLabel", P::TopLeft, 380, -22, 56, 24, S::Muted},
    {"TotalCoins", P::TopLeft, 436, -16, 110, 32, S::Title},
    {"HudCheckpointsText", P::TopLeft, 570, -18, 280, 28, S::Body},
    {"HudGoalText", P::Bottom, 0, 104, 900, 32, S::Centred},
    {"EngineReady", P::Fill, 0, 0, 0, 0},
    {"PauseButton", P::TopRight, -kM, -14, 120, theme::kButtonHeight},
    {"EngineOn", P::BottomLeft, kM, kM, 150, kDrive, S::Primary},
    {"LevelIntro", P::Fill, 0, 0, 0, 0},
    {"SteeringHint", P::Fill, 0, 0, 0, 0},
    {"CutScenePanel", P::Fill, 0, 0, 0, 0},
    {"DrivingButtons", P::Fill, 0, 0, 0, 0},
    {"EngineOff", P::BottomLeft, 186, kM, 150, kDrive},
    {"HornOn", P::BottomLeft, 348, kM, 130, kDrive},
    {"HornOff", P::BottomLeft, 490, kM, 130, kDrive},
    {"SteeringWheel", P::BottomRight, -166, kM, 130, kDrive},
    {"TouchSteering", P::BottomRight, -kM, kM, 130, kDrive},
    {"PausePanel", P::Centre, 0, 0, 420, 292, S::Card},
    {"PausePanelTitle", P::Band, kM, -20, kM, 36, S::Title},
    {"Resume", P::Band, 40, -80, 40, 48, S::Primary},
    {"PauseRestart", P::Band, 40, -140, 40, 48},
    {"PauseHome", P::Band, 40, -200, 40, 48},
    {"LoadingPanel", P::Fill, 0, 0, 0, 0, S::Backdrop},
    {"LoadingPanelText", P::Centre, 0, 0, 400, 40, S::Centred},
    {"LevelComplete", P::Centre, 0, 0, 520, 300, S::Card},
    {"LevelCompleteTitle", P::Band, kM, -24, kM, 36, S::Title},
    {"LevelCompletePoints", P::Band, kM, -72, kM, 48, S::Balance},
    {"Next", P::Band, 40, -150, 40, 52, S::Primary},
    {"Restart", P::TopLeft, 40, -216, 212, theme::kButtonHeight},
    {"Home", P::TopRight, -40, -216, 212, theme::kButtonHeight},
    {"SaveProblemPanel", P::Top, 0, -80, 720, 84, S::Card},
    {"SaveProblemText", P::Fill, 16, 8, 16, 8, S::Centred},
};

constexpr Placement kStart[] = {
    {"SplashText", P::Centre, 0, 0, 800, 80, S::Banner},
};

// Both are pinned by their centres: the title covers y 36 to 84 and the button -46 to 6, which
// leaves 30 units between them.
constexpr Placement kSelectionMode[] = {
    {"SelectionModeTitle", P::Centre, 0, 60, 800, 48, S::Banner},
    {"SelectionModeMenuButton", P::Centre, 0, -20, 240, 52, S::Primary},
};

// Only the canvas's direct children are searched, and the first match is used. Without a match no
// text is made, and the table's row for it then comes back as missing.
void Explain(GameObject& canvas, const char* parent, const char* name, const char* text) {
    for (int i = 0; i < canvas.transform().childCount(); ++i) {
        GameObject& child = canvas.transform().GetChild(i).gameObject();
        if (child.name() == parent) {
            Label(name, &child, text);
            return;
        }
    }
}
}  // namespace

std::vector<std::string> LayOutLevel(GameObject& canvas) {
    // These go before LayOut, which finds only objects that already exist.
    Explain(canvas, "PausePanel", "PausePanelTitle", "Paused");
    Explain(canvas, "LevelComplete", "LevelCompleteTitle", "Level complete");
    Explain(canvas, "LoadingPanel", "LoadingPanelText", "Loading...");
    return LayOut(canvas, kLevel);
}

std::vector<std::string> LayOutStart(GameObject& canvas) { return LayOut(canvas, kStart); }

std::vector<std::string> LayOutSelectionMode(GameObject& canvas) {
    return LayOut(canvas, kSelectionMode);
}

}  // namespace citydrive::scenes
