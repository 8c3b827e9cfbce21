#pragma once
#include "platform/engine/Math.h"

// How every screen looks, in one place: the scenes' layouts take their sizes
// and colours from here and the view draws with them. Sizes are units of the
// reference canvas, which the view scales to the window.
namespace citydrive::scenes::theme {

inline constexpr float kCanvasWidth = 1280;
inline constexpr float kCanvasHeight = 720;

// Text.
inline constexpr int kTitle = 28;
inline constexpr int kBody = 18;
inline constexpr int kSmall = 14;
inline constexpr int kBalance = 40;

// Spacing and controls.
inline constexpr float kMargin = 24;
inline constexpr float kGap = 12;
inline constexpr float kButtonHeight = 44;
inline constexpr float kFieldHeight = 44;
inline constexpr float kLabelHeight = 22;
inline constexpr float kCorner = 8;
inline constexpr float kBorder = 1;
inline constexpr float kCloseSide = 40;
// The canvas's shade left beneath a popup.
inline constexpr float kDimKept = 0.4f;

// Colours.
inline constexpr Color kBackground{0.09f, 0.11f, 0.19f, 1};
inline constexpr Color kPanel{0.14f, 0.17f, 0.27f, 1};
inline constexpr Color kPanelBorder{0.30f, 0.35f, 0.50f, 1};
inline constexpr Color kRow{0.17f, 0.20f, 0.31f, 1};
inline constexpr Color kRowAlternate{0.20f, 0.24f, 0.36f, 1};
inline constexpr Color kHeader{0.11f, 0.13f, 0.22f, 1};
inline constexpr Color kText{0.93f, 0.95f, 0.98f, 1};
inline constexpr Color kMutedText{0.62f, 0.67f, 0.78f, 1};
inline constexpr Color kPrimary{0.20f, 0.47f, 0.95f, 1};
inline constexpr Color kQuiet{0.25f, 0.29f, 0.42f, 1};
inline constexpr Color kDisabled{0.24f, 0.25f, 0.29f, 1};
inline constexpr Color kDisabledText{0.55f, 0.56f, 0.60f, 1};
inline constexpr Color kHover{1, 1, 1, 0.12f};
inline constexpr Color kFocus{1.00f, 0.77f, 0.10f, 1};
inline constexpr Color kField{0.95f, 0.96f, 0.98f, 1};
inline constexpr Color kFieldText{0.08f, 0.09f, 0.13f, 1};
inline constexpr Color kPlaceholder{0.55f, 0.57f, 0.63f, 1};
inline constexpr Color kToast{0.05f, 0.06f, 0.10f, 0.92f};
inline constexpr Color kBar{0.05f, 0.06f, 0.10f, 0.72f};
inline constexpr Color kBalanceText{1.00f, 0.83f, 0.30f, 1};
inline constexpr Color kBadge{0.90f, 0.22f, 0.25f, 1};
inline constexpr Color kLocked{0.16f, 0.18f, 0.24f, 1};
inline constexpr Color kCompleted{0.16f, 0.55f, 0.33f, 1};
inline constexpr Color kPending{0.98f, 0.70f, 0.15f, 1};
inline constexpr Color kDone{0.30f, 0.80f, 0.45f, 1};
inline constexpr Color kCancelled{0.55f, 0.57f, 0.62f, 1};

}  // namespace citydrive::scenes::theme
