/*
 * Lays out the menu canvas with its panels, popups and lists in two stages. LayOutMenu first runs
 * helpers that add titles, field labels, pictures, ticks, empty-list notes and a rank cell, attach
 * components to some of the panels, and place parts whose names are numbered or derived. It then
 * applies four placement tables, which also place some of the objects the helpers made. The
 * helpers silently pass over objects they cannot find; only names in the tables are reported back
 * as missing.
 */
#include "scenes/layout/MenuLayout.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "scenes/EmptyListNote.h"
#include "scenes/LevelTiles.h"
#include "scenes/RowRank.h"
#include "scenes/SceneKit.h"
#include "scenes/ScreenLayout.h"
#include "scenes/StatusTint.h"
#include "scenes/Theme.h"
#include "scenes/ToggleLook.h"
#include "scenes/menu/MenuScreens.h"

namespace citydrive::scenes {

namespace {
using P = Pin;
using S = Style;
constexpr float kH = theme::kButtonHeight;
constexpr float kF = theme::kFieldHeight;
constexpr float kM = theme::kMargin;

// The menu: the balance at the top right, the main action large, the other
// screens in groups of three, the settings along the bottom; the account
// forms in a card at the right.
constexpr float kColumn = 80;
constexpr float kTile = 180;
// Tile width plus a gap of 10, so the three columns start at 80, 270 and 460. The play button's 3
// * 180 + 20 = 560 spans them with both gaps and ends at 640 like the third column; a new gap has
// to change that 20 too.
constexpr float kStep = kTile + 10;
// Rows of buttons step down by 56, a button of 44 and a space of 12: -232, -288, -344. The sound
// and steering pairs stand 1 unit apart (32 + 130 = 162, the next at 163), so each pair looks like
// a single toggle. The badge's positive offsets put it 8 units outside its parent's top right
// corner.
constexpr Placement kMenu[] = {
    {"MenuTitlePanel", P::Band, 0, 0, 0, 72},
    {"MenuTitleText", P::TopLeft, 32, -18, 360, 36, S::Title},
    {"MainMenuPanel", P::Fill, 0, 0, 0, 0},
    {"MenuCashText", P::TopRight, -88, -12, 420, 48, S::Balance},
    {"MenuCashCoin", P::TopRight, -32, -16, 44, 44},
    {"MenuCoinsText", P::TopRight, -88, -60, 420, 22, S::Number},
    {"PlayButton", P::TopLeft, kColumn, -140, 3 * kTile + 20, 72, S::Primary},
    {"PlayButtonCaption", P::Fill, 0, 0, 0, 0, S::Title},
    {"GarageButton", P::TopLeft, kColumn, -232, kTile, kH},
    {"MenuLeaderboardButton", P::TopLeft, kColumn + kStep, -232, kTile, kH},
    {"MenuReferralButton", P::TopLeft, kColumn + 2 * kStep, -232, kTile, kH},
    {"CashOutButton", P::TopLeft, kColumn, -288, kTile, kH},
    {"TransactionHistoryButton", P::TopLeft, kColumn + kStep, -288, kTile, kH},
    {"NotificationScreens", P::Fill, 0, 0, 0, 0},
    {"InboxButton", P::TopLeft, kColumn + 2 * kStep, -288, kTile, kH},
    {"UnreadBadge", P::TopRight, 8, 8, 28, 28, S::Badge},
    {"UnreadCountText", P::Fill, 0, 0, 0, 0, S::Centred},
    {"NotificationSettingsButton", P::TopLeft, kColumn, -344, kTile, kH},
    {"OtherAppButton", P::TopLeft, kColumn + kStep, -344, kTile, kH},
    {"QuitButton", P::TopLeft, kColumn + 2 * kStep, -344, kTile, kH},
    {"SoundOnButton", P::BottomLeft, 32, kM, 130, kH},
    {"SoundOffButton", P::BottomLeft, 163, kM, 130, kH},
    {"SteeringButton", P::BottomLeft, 318, kM, 170, kH},
    {"TouchButton", P::BottomLeft, 489, kM, 170, kH},
    {"MoreGamesButton", P::BottomRight, -32, kM, 150, kH},
    {"RateButton", P::BottomRight, -190, kM, 120, kH},
    {"PrivacyButton", P::BottomRight, -318, kM, 120, kH},
    {"MenuLoadingPanel", P::Fill, 0, 0, 0, 0, S::Backdrop},
    {"MenuLoadingText", P::Centre, 0, 0, 400, 40, S::Centred},
    {"Toast", P::Bottom, 0, 96, 640, 56},
    {"ToastText", P::Fill, 16, 0, 16, 0, S::Centred},
    {"AlertPanel", P::Centre, 0, 0, 560, 220, S::Card},
    {"AlertText", P::Band, kM, -32, kM, 96, S::Centred},
    {"AlertCloseButton", P::Bottom, 0, kM, 160, kH, S::Primary},
};

// The account forms: a label above each field, the main action first.
constexpr float kCardWidth = 440;
// Fields within a form step down by 76: a field of 44 leaves 32, of which the next field's label
// takes 24. A password field's right inset is 24 + 84 = 108, which clears the 76 wide show button
// standing 24 from the edge and leaves 8 between them.
constexpr Placement kAccount[] = {
    {"AccountScreens", P::Fill, 0, 0, 0, 0},
    {"FirstRunScreen", P::TopRight, -32, -96, kCardWidth, 280, S::Card},
    {"FirstRunScreenTitle", P::Band, kM, -24, kM, 36, S::Title},
    {"FirstRunEmailButton", P::Band, kM, -96, kM, kH, S::Primary},
    {"FirstRunGoogleButton", P::Band, kM, -152, kM, kH},
    {"FirstRunSignUpButton", P::Band, kM, -208, kM, kH},
    {"EmailLoginScreen", P::TopRight, -32, -96, kCardWidth, 476, S::Card},
    {"EmailLoginScreenTitle", P::Band, kM, -24, kM, 36, S::Title},
    {"LoginEmailField", P::Band, kM, -104, kM, kF},
    {"LoginPasswordField", P::Band, kM, -180, kM + 84, kF},
    {"LoginShowPasswordButton", P::TopRight, -kM, -180, 76, kF},
    {"LoginButton", P::Band, kM, -244, kM, kH, S::Primary},
    {"LoginForgotPasswordButton", P::Band, kM, -300, kM, kH},
    {"LoginSignUpButton", P::Band, kM, -356, kM, kH},
    {"LoginGoogleButton", P::Band, kM, -412, kM, kH},
    {"RegisterScreen", P::TopRight, -32, -96, kCardWidth, 528, S::Card},
    {"RegisterScreenTitle", P::Band, kM, -24, kM, 36, S::Title},
    {"RegisterEmailField", P::Band, kM, -104, kM, kF},
    {"RegisterPasswordField", P::Band, kM, -180, kM + 84, kF},
    {"RegisterShowPasswordButton", P::TopRight, -kM, -180, 76, kF},
    {"RegisterRetryPasswordField", P::Band, kM, -256, kM, kF},
    {"RegisterReferralField", P::Band, kM, -332, kM, kF},
    {"RegisterButton", P::Band, kM, -400, kM, kH, S::Primary},
    {"RegisterBackButton", P::Band, kM, -456, kM, kH},
    {"ResetPasswordScreen", P::TopRight, -32, -96, kCardWidth, 288, S::Card},
    {"ResetPasswordScreenTitle", P::Band, kM, -24, kM, 36, S::Title},
    {"ResetEmailField", P::Band, kM, -104, kM, kF},
    {"ResetSendButton", P::Band, kM, -168, kM, kH, S::Primary},
    {"ResetBackButton", P::Band, kM, -224, kM, kH},
    {"LoggedInView", P::TopRight, -32, -96, kCardWidth, 136, S::Card},
    {"LoggedInText", P::Band, kM, -20, kM, 28, S::Body},
    {"OpenAccountPanelButton", P::TopLeft, kM, -68, 190, kH},
    {"LoggedInLogoutButton", P::TopRight, -kM, -68, 190, kH},
    {"AccountPanel", P::Centre, 0, 0, 520, 340, S::Card},
    {"AccountPanelUserName", P::Band, kM, -72, kM + 40, 28, S::Body},
    {"AccountPanelGoogleMark", P::TopRight, -kM, -72, 28, 28},
    {"AccountPanelUserCash", P::Band, kM, -104, kM, 28, S::Muted},
    {"AccountPanelLoginButton", P::TopLeft, kM, -152, 228, kH},
    {"AccountPanelLogoutButton", P::TopRight, -kM, -152, 228, kH},
    {"AccountPanelSoundButton", P::TopLeft, kM, -208, 228, kH},
    {"AccountPanelPrivacyButton", P::TopRight, -kM, -208, 228, kH},
    {"AccountPanelCryptoAppButton", P::Band, kM, -264, kM, kH},
    {"LoadingOverlay", P::Top, 0, -16, 280, 40, S::Card},
    {"LoadingText", P::Fill, 0, 0, 0, 0, S::Centred},
};

// The screens that cover the menu: garage, vehicles, levels.
constexpr Placement kScreens[] = {
    {"GaragePanel", P::Fill, 0, 0, 0, 0, S::Backdrop},
    {"GaragePanelTitle", P::TopLeft, 32, -18, 360, 36, S::Title},
    {"GarageCashText", P::TopRight, -32, -12, 420, 48, S::Balance},
    {"GarageVehicles", P::Centre, 0, 60, 400, 240, S::Card},
    {"GaragePreviousButton", P::Centre, -270, 60, 64, 64},
    {"GarageNextButton", P::Centre, 270, 60, 64, 64},
    {"GaragePriceText", P::Centre, 0, -90, 400, 32, S::Centred},
    {"GarageBuyButton", P::Centre, -100, -150, 190, kH, S::Primary},
    {"GarageSelectButton", P::Centre, 100, -150, 190, kH, S::Primary},
    {"GarageBackButton", P::BottomLeft, 32, kM, 160, kH},
    {"GarageMainMenuButton", P::BottomLeft, 204, kM, 160, kH},
    {"GarageClickSound", P::BottomRight, -32, kM, 160, kH},
    {"GarageSelectedPanel", P::Centre, 0, -220, 420, 56, S::Card},
    {"GarageSelectedText", P::Fill, 0, 0, 0, 0, S::Centred},
    {"VehicleSelectionPanel", P::Fill, 0, 0, 0, 0, S::Backdrop},
    {"VehicleSelectionPanelTitle", P::TopLeft, 32, -18, 480, 36, S::Title},
    {"VehicleCoinsText", P::TopRight, -32, -12, 420, 48, S::Balance},
    {"VehicleModels", P::Centre, 0, 60, 400, 240, S::Card},
    {"VehicleSpecs", P::Centre, 0, -90, 400, 32},
    {"VehicleLock", P::Centre, 150, 150, 40, 40},
    {"VehiclePriceText", P::Centre, 0, -122, 400, 28, S::Centred},
    {"VehicleLeftButton", P::Centre, -270, 60, 64, 64},
    {"VehicleRightButton", P::Centre, 270, 60, 64, 64},
    {"VehicleBuyButton", P::Centre, -100, -180, 190, kH, S::Primary},
    {"VehicleSelectButton", P::Centre, 100, -180, 190, kH, S::Primary},
    {"VehicleBackButton", P::BottomLeft, 32, kM, 160, kH},
    {"LevelSelectionPanel", P::Fill, 0, 0, 0, 0, S::Backdrop},
    {"LevelSelectionPanelTitle", P::TopLeft, 32, -18, 480, 36, S::Title},
    {"LevelButtons", P::Fill, 86, 96, 86, 40},
    {"LevelLoadingPanel", P::Fill, 0, 0, 0, 0, S::Backdrop},
    {"LevelLoadingText", P::Centre, 0, 0, 400, 40, S::Centred},
};

// The popups over the menu. Lists keep the rows where the game puts them
// (every 55 units down, the inbox's every 95): a row template spans its list
// at the top and the game moves each copy down by its step.
constexpr Placement kPopups[] = {
    {"LeaderboardPopup", P::Centre, 0, 0, 900, 600, S::Card},
    {"LiveEventTimer", P::TopLeft, 32, -64, 520, 28},
    {"LiveEventTimerText", P::Fill, 0, 0, 0, 0, S::Body},
    {"LeaderboardLiveButton", P::TopLeft, 32, -100, 140, 40},
    {"LeaderboardPreviousWinnersButton", P::TopLeft, 184, -100, 200, 40},
    {"LeaderboardHeadingRank", P::TopLeft, 40, -166, 56, 22, S::Heading},
    {"LeaderboardHeadingScore", P::TopLeft, 112, -166, 120, 22, S::Heading},
    {"LeaderboardHeadingPlayer", P::TopLeft, 272, -166, 300, 22, S::Heading},
    {"LeaderboardHeadingEvent", P::TopLeft, 592, -166, 260, 22, S::Heading},
    {"LeaderboardRows", P::Band, 24, -150, 24, 430},
    {"LeaderboardRowTemplate", P::Band, 0, 0, 0, 50, S::Row},
    {"LeaderboardRowCells", P::Fill, 0, 0, 0, 0},
    {"LeaderboardRowRank", P::Left, 16, 0, 56, 40},
    {"LeaderboardRowScore", P::Left, 88, 0, 120, 40, S::Number},
    {"LeaderboardRowEmail", P::Left, 248, 0, 300, 40, S::Body},
    {"LeaderboardRowEvent", P::Left, 568, 0, 260, 40, S::Body},
    {"ReferralPopup", P::Centre, 0, 0, 760, 580, S::Card},
    {"ReferralCodeLabel", P::TopLeft, 32, -58, 300, 20, S::Muted},
    {"ReferralCodeText", P::TopLeft, 32, -78, 440, 52, S::Title},
    {"ReferralCopyButton", P::TopLeft, 488, -82, 120, kH, S::Primary},
    {"ReferralInvitesButton", P::TopLeft, 32, -144, 160, 40},
    {"ReferralRewardsButton", P::TopLeft, 204, -144, 160, 40},
    {"ReferralRows", P::Band, 24, -150, 24, 410},
    {"ReferralRowTemplate", P::Band, 0, 0, 0, 50, S::Row},
    {"ReferralRowText", P::Fill, 16, 0, 16, 0, S::Body},
    {"WalletScreens", P::Fill, 0, 0, 0, 0},
    {"WithdrawPopUpPanel", P::Centre, 0, 0, 620, 300, S::Card},
    {"WithdrawProgressBar", P::Band, 32, -92, 32, 28},
    {"WithdrawProgressText", P::Band, 32, -128, 32, 28, S::Centred},
    {"WithdrawTotalText", P::Band, 32, -164, 32, 28, S::Centred},
    {"WithdrawPopUpMessage", P::Band, 32, -212, 32, 28, S::Centred},
    {"CashOutPanel", P::Centre, 0, 0, 760, 600, S::Card},
    {"CashOutCoinsLabel", P::TopLeft, 32, -76, 180, 28, S::Muted},
    {"CashOutCoinsText", P::TopLeft, 212, -72, 380, 32, S::Body},
    {"CashOutDollarLabel", P::TopLeft, 32, -112, 180, 28, S::Muted},
    {"CashOutDollarText", P::TopLeft, 212, -108, 380, 32, S::Body},
    {"CashOutCurrencyLabel", P::TopLeft, 32, -148, 180, 28, S::Muted},
    {"CashOutCurrencyText", P::TopLeft, 212, -144, 380, 32, S::Body},
    {"CashOutMarketLabel", P::TopLeft, 32, -184, 180, 28, S::Muted},
    {"CashOutMarketText", P::TopLeft, 212, -180, 380, 32, S::Body},
    {"CurrencyIcon", P::TopRight, -40, -72, 120, 120},
    {"CurrencyButton0", P::TopLeft, 32, -236, 170, 52},
    {"CurrencyButton1", P::TopLeft, 214, -236, 170, 52},
    {"CurrencyButton2", P::TopLeft, 396, -236, 170, 52},
    {"PayoutEmailField", P::Band, 32, -332, 32, kF},
    {"CashOutAmountCaption", P::TopLeft, 32, -396, 330, 22, S::Muted},
    {"CashOutAmountText", P::TopLeft, 32, -420, 330, 28, S::Body},
    {"CashOutAddressCaption", P::TopLeft, 398, -396, 330, 22, S::Muted},
    {"CashOutAddressText", P::TopLeft, 398, -420, 330, 28, S::Body},
    {"WithdrawButton", P::Bottom, 0, 28, 260, 52, S::Primary},
    {"TransactionPopup", P::Centre, 0, 0, 1000, 600, S::Card},
    {"TransactionRows", P::Band, 24, -64, 24, 510},
    {"TransactionRowTemplate", P::Band, 0, 0, 0, 50, S::Row},
    {"TransactionRowCells", P::Fill, 0, 0, 0, 0},
    {"NotificationSettingsPanel", P::Centre, 0, 0, 480, 240, S::Card},
    {"NotificationSwitchLabel", P::TopLeft, 32, -92, 150, 28, S::Body},
    {"NotificationSwitchBackground", P::TopLeft, 196, -84, 88, 44},
    {"NotificationSwitch", P::TopLeft, 300, -84, 148, 44},
    {"InboxPanel", P::Centre, 0, 0, 860, 620, S::Card},
    {"InboxList", P::Band, 24, -72, 24, 524},
    {"template", P::Band, 0, 0, 0, 90, S::Row},
    {"EmailReadImage", P::Left, 12, 0, 36, 36},
    {"EmailUnreadImage", P::Left, 12, 0, 36, 36},
    {"SubjectText", P::TopLeft, 60, -10, 540, 28, S::Strong},
    {"DescriptionText", P::TopLeft, 60, -44, 620, 24, S::Small},
    {"DateText", P::TopRight, -16, -12, 200, 22, S::Muted},
    {"bgImage", P::BottomRight, -16, 10, 110, 36},
    {"NotificationDetailsPanel", P::Centre, 0, 0, 720, 420, S::Card},
    {"NotificationDetailsContent", P::Fill, 32, 64, 32, 24},
    {"NotificationDetailsSubject", P::Band, 0, 0, 0, 32, S::Strong},
    {"NotificationDetailsDate", P::Band, 0, -36, 0, 22, S::Muted},
    {"NotificationDetailsMessage", P::Band, 0, -72, 0, 200, S::Body},
};

// A table's columns: each heading above its cells, at the same place.
struct Column {
    // Completes two object names: "Amount" stands for TransactionHeadingAmount and
    // TransactionRowAmount. The "Status" column yields the cell name StatusTint looks for, so
    // renaming it here alone would stop the tint.
    const char* name;
    // Measured from the row's left edge, not the popup's.
    float x;
    float w;
    // The look of the cells only; the headings all use Heading.
    Style cell;
};
// The columns have to fit the row: the last one ends at 804 + 140 = 944, and a row has 1000 - 24 -
// 24 = 952 units.
constexpr Column kHistoryColumns[] = {
    {"Amount", 32, 140, S::Number}, {"Currency", 196, 120, S::Body}, {"Market", 332, 200, S::Body},
    {"Address", 548, 240, S::Body}, {"Status", 804, 140, S::Body},
};

// Depth-first search that tries the object itself before its children, so it picks the same object
// as LayOut's walk when several share a name. Each call walks the tree afresh; null means there is
// no such name.
GameObject* FindUnder(GameObject& root, const std::string& name) {
    if (root.name() == name) {
        return &root;
    }
    for (int i = 0; i < root.transform().childCount(); ++i) {
        if (GameObject* found = FindUnder(root.transform().GetChild(i).gameObject(), name)) {
            return found;
        }
    }
    return nullptr;
}

void LayOutHistory(GameObject& canvas) {
    GameObject* popup = FindUnder(canvas, "TransactionPopup");
    // The list is searched for inside its popup and is null when either is absent, so the check
    // below covers both. The columns are placed regardless.
    GameObject* rows = popup != nullptr ? FindUnder(*popup, "TransactionRows") : nullptr;
    if (rows != nullptr) {
        popup->AddComponent<StatusTint>().rows = rows->handle();
    }
    for (const Column& c : kHistoryColumns) {
        const std::string heading = fmt::format("TransactionHeading{}", c.name);
        const std::string cell = fmt::format("TransactionRow{}", c.name);
        if (GameObject* h = FindUnder(canvas, heading)) {
            // The list of rows is inset by 24 within the popup, so a heading needs 24 more than
            // its cells to stand above them: the Status cells are at 804 and their heading at 828.
            Place(*h, P::TopLeft, c.x + 24, -72, c.w, 22, S::Heading);
        }
        if (GameObject* row = FindUnder(canvas, cell)) {
            // Left with y 0 centres the cell on the row's height: 40 in a row of 50 leaves 5 above
            // and 5 below.
            Place(*row, P::Left, c.x, 0, c.w, 40, c.cell);
        }
    }
}

// Texts that only explain, which the game never reads.
struct Explanation {
    // The object the text is added under, found by name anywhere in the canvas.
    const char* parent;
    const char* name;
    const char* text;
};
// A name ending in "FieldLabel" is placed by AddExplanations. Any other name needs a row in one of
// the placement tables, or nothing places its text.
constexpr Explanation kExplanations[] = {
    {"FirstRunScreen", "FirstRunScreenTitle", "Welcome"},
    {"EmailLoginScreen", "EmailLoginScreenTitle", "Log in"},
    {"RegisterScreen", "RegisterScreenTitle", "Create an account"},
    {"ResetPasswordScreen", "ResetPasswordScreenTitle", "Reset your password"},
    {"GaragePanel", "GaragePanelTitle", "Garage"},
    {"VehicleSelectionPanel", "VehicleSelectionPanelTitle", "Choose your vehicle"},
    {"LevelSelectionPanel", "LevelSelectionPanelTitle", "Choose a level"},
    {"LeaderboardPopup", "LeaderboardHeadingRank", "RANK"},
    {"LeaderboardPopup", "LeaderboardHeadingScore", "SCORE"},
    {"LeaderboardPopup", "LeaderboardHeadingPlayer", "PLAYER"},
    {"LeaderboardPopup", "LeaderboardHeadingEvent", "EVENT"},
    {"ReferralPopup", "ReferralCodeLabel", "Your referral code"},
    {"CashOutPanel", "CashOutCoinsLabel", "Your balance"},
    {"CashOutPanel", "CashOutDollarLabel", "In dollars"},
    {"CashOutPanel", "CashOutCurrencyLabel", "In the currency"},
    {"CashOutPanel", "CashOutMarketLabel", "Market"},
    {"NotificationSettingsPanel", "NotificationSwitchLabel", "Push messages"},
    // A field's label is its child, standing just above it.
    {"LoginEmailField", "LoginEmailFieldLabel", "E-mail"},
    {"LoginPasswordField", "LoginPasswordFieldLabel", "Password"},
    {"RegisterEmailField", "RegisterEmailFieldLabel", "E-mail"},
    {"RegisterPasswordField", "RegisterPasswordFieldLabel", "Password"},
    {"RegisterRetryPasswordField", "RegisterRetryPasswordFieldLabel", "Password again"},
    {"RegisterReferralField", "RegisterReferralFieldLabel", "Referral code"},
    {"ResetEmailField", "ResetEmailFieldLabel", "E-mail"},
    {"PayoutEmailField", "PayoutEmailFieldLabel", "Payout e-mail"},
};

void AddExplanations(GameObject& canvas) {
    for (const Explanation& e : kExplanations) {
        if (GameObject* parent = FindUnder(canvas, e.parent)) {
            // Without the parent no text is made. LayOut then reports the text's name if a table
            // places it, while a field's label, which no table names, goes unreported.
            Text& text = Label(e.name, parent, e.text);
            if (std::string(e.name).ends_with("FieldLabel")) {
                // The band hangs from the field's top edge, so y 24 lifts the label's top 24 units
                // above it; being 22 high, the label ends 2 units above the field.
                Place(text.gameObject(), P::Band, 0, theme::kLabelHeight + 2, 0,
                      theme::kLabelHeight, S::Muted);
            }
        }
    }
}

// Pictures beside what they stand for: the coin by the balance, each
// currency's mark on its button, the vehicles in their garage.
void AddPictures(GameObject& canvas) {
    if (GameObject* menu = FindUnder(canvas, "MainMenuPanel")) {
        // Not placed here, as the menu's table has a row for this name.
        Picture("MenuCashCoin", menu, "coin");
    }
    // The position in this array picks the button: the first sprite goes on CurrencyButton0, the
    // last on CurrencyButton2. Reordering one side alone would put the wrong mark on a button.
    constexpr std::array<const char*, 3> kCoins{"coin_btc", "coin_eth", "coin_bnb"};
    for (std::size_t i = 0; i < kCoins.size(); ++i) {
        if (GameObject* button = FindUnder(canvas, fmt::format("CurrencyButton{}", i))) {
            // The icon covers 8 to 44 from the button's left edge, and the caption's left inset of
            // 44 starts where it ends.
            Place(Picture(fmt::format("CurrencyButton{}Icon", i), button, kCoins[i]).gameObject(),
                  P::Left, 8, 0, 36, 36);
            if (GameObject* caption =
                    FindUnder(*button, fmt::format("CurrencyButton{}Caption", i))) {
                // Placing the caption here also keeps FillButtonTexts off it, which would
                // otherwise spread it over the whole button, icon included.
                Place(*caption, P::Fill, 44, 0, 0, 0);
            }
        }
    }
    for (int v = 0; v < kMenuVehicleCount; ++v) {
        // Both screens number their slots alike, GarageVehicle0 and VehicleModel0 for the first
        // vehicle, so one pass serves the two.
        for (const char* kind : {"GarageVehicle", "VehicleModel"}) {
            GameObject* slot = FindUnder(canvas, fmt::format("{}{}", kind, v));
            if (slot == nullptr) {
                continue;
            }
            Place(*slot, P::Fill, 24, 16, 24, 16);
            // The bottom inset of 40 leaves room for the garage's 32 high name with 8 units to
            // spare. The vehicle selection's pictures get the same inset, though no name is added
            // there.
            Place(Picture(fmt::format("{}{}Picture", kind, v), slot, fmt::format("vehicle_{}", v))
                      .gameObject(),
                  P::Fill, 0, 0, 0, 40);
            // The vehicle selection names its vehicles on their cards already.
            if (std::string_view(kind) == "GarageVehicle") {
                // The words count from 1 while the object names count from 0: GarageVehicle0Name
                // reads "Vehicle 1".
                Place(
                    Label(fmt::format("{}{}Name", kind, v), slot, fmt::format("Vehicle {}", v + 1))
                        .gameObject(),
                    P::Bottom, 0, 0, 300, 32, S::Centred);
            }
        }
        if (GameObject* spec = FindUnder(canvas, fmt::format("VehicleSpec{}", v))) {
            // Each spec fills its parent, so specs that share one lie on top of each other, and
            // what shows depends on which are active.
            Place(*spec, P::Fill, 0, 0, 0, 0);
            if (GameObject* text = FindUnder(*spec, fmt::format("VehicleSpec{}Text", v))) {
                Place(*text, P::Fill, 0, 0, 0, 0, S::Centred);
            }
        }
    }
}

// The levels as a grid of numbered tiles, ten a row; a locked one carries
// its padlock in a corner, a completed one its tick.
void LayOutLevels(GameObject& canvas) {
    GameObject* grid = FindUnder(canvas, "LevelButtons");
    // Without the grid object the tiles are still placed, but no LevelTiles exists to receive
    // them.
    LevelTiles* tiles = grid != nullptr ? &grid->AddComponent<LevelTiles>() : nullptr;
    // Ten tiles of 100 and nine gaps of 12 make 1108, exactly what the grid's side insets of 86
    // leave of the 1280 wide canvas. A change to one of these numbers needs a matching change in
    // the others.
    constexpr int kPerRow = 10;
    constexpr float kTileW = 100;
    constexpr float kTileH = 88;
    constexpr float kGapX = 12;
    constexpr float kGapY = 12;
    for (int level = 0; level < kLevelCount; ++level) {
        // A level without a tile leaves its cell of the grid empty, because positions come from
        // the level's number and not from a running count.
        GameObject* tile = FindUnder(canvas, fmt::format("LevelButton{}", level));
        if (tile == nullptr) {
            continue;
        }
        // Whole rows: the division is meant to drop the remainder.
        const int wholeRows = level / kPerRow;
        const auto col = static_cast<float>(level % kPerRow);
        const auto row = static_cast<float>(wholeRows);
        // Level 23 is in column 3 of row 2, both counted from 0, and lands at (3 * 112, -2 * 100)
        // = (336, -200). The row is negated because y points up and the rows run down.
        Place(*tile, P::TopLeft, col * (kTileW + kGapX), -row * (kTileH + kGapY), kTileW, kTileH);
        if (GameObject* lock = FindUnder(*tile, fmt::format("LevelLock{}", level))) {
            // The tick below takes the same corner and size, so lock and tick would overlap if
            // both were active.
            Place(*lock, P::TopRight, -6, -6, 22, 22);
        }
        if (GameObject* caption = FindUnder(*tile, fmt::format("LevelButton{}Caption", level))) {
            // Placed before LayOut runs, so FillButtonTexts finds it already placed and the number
            // keeps its title size instead of dropping to body size.
            Place(*caption, P::Fill, 0, 0, 0, 0, S::Title);
        }
        GameObject& tick = Picture(fmt::format("LevelDone{}", level), tile, "tick").gameObject();
        Place(tick, P::TopRight, -6, -6, 22, 22);
        // A new tick starts hidden, so a tile shows none until something activates it.
        tick.SetActive(false);
        if (tiles != nullptr) {
            // Both lists grow together, so the same index in each means the same level. That index
            // equals the level's number only as long as no tile before it was skipped.
            tiles->tiles.push_back(tile->handle());
            tiles->ticks.push_back(tick.handle());
        }
    }
}

// The pairs of the settings bar are toggles: the state in force is lit.
void AddToggles(GameObject& canvas) {
    GameObject* menu = FindUnder(canvas, "MainMenuPanel");
    if (menu == nullptr) {
        return;
    }
    // Looks under the menu panel only. A missing object, or one without a Button, gives an empty
    // handle; ToggleLook passes over a handle that yields no button, so the others still light up.
    auto button = [&](const char* name) {
        GameObject* found = FindUnder(*menu, name);
        Button* b = found != nullptr ? found->GetComponent<Button>() : nullptr;
        return b != nullptr ? b->handle<Button>() : Handle<Button>{};
    };
    auto& toggles = menu->AddComponent<ToggleLook>();
    toggles.soundOn = button("SoundOnButton");
    toggles.soundOff = button("SoundOffButton");
    toggles.steering = button("SteeringButton");
    toggles.touch = button("TouchButton");
}

// The leaderboard's rank: the row's last child, so that the cells the game
// fills by their position keep theirs; the layout puts it first.
void AddRanks(GameObject& canvas) {
    if (GameObject* row = FindUnder(canvas, "LeaderboardRowTemplate")) {
        // Created without a position: the popups' table pins it to the row's left edge, so this
        // has to run before the tables are applied.
        GameObject::Create("LeaderboardRowRank", row).AddComponent<RowRank>();
    }
}

// An empty list says so, where its first row would stand.
void AddEmptyNotes(GameObject& canvas) {
    constexpr struct {
        const char* popup;
        const char* list;
        // Measured down from the popup's top edge, not the list's, since the note is the popup's
        // child.
        float y;
    } kLists[] = {{"LeaderboardPopup", "LeaderboardRows", -230},
                  {"ReferralPopup", "ReferralRows", -230},
                  {"TransactionPopup", "TransactionRows", -150},
                  {"InboxPanel", "InboxList", -120}};
    for (const auto& l : kLists) {
        GameObject* popup = FindUnder(canvas, l.popup);
        GameObject* list = popup != nullptr ? FindUnder(*popup, l.list) : nullptr;
        if (list == nullptr) {
            continue;
        }
        // Added to the popup and not to the list, which keeps it out of the list's own children.
        // Its name is the list's with "Empty" after it, such as InboxListEmpty.
        Text& note = Label(std::string(l.list) + "Empty", popup, "No records yet");
        Place(note.gameObject(), P::Band, kM, l.y, kM, 32, S::Centred);
        // Centred sets size and alignment but no colour, and Muted would not centre, so the colour
        // is set by hand.
        note.color = theme::kMutedText;
        auto& watch = popup->AddComponent<EmptyListNote>();
        watch.list = list->handle();
        watch.note = note.gameObject().handle();
    }
}

// A message with its Ok, over the screen it belongs to.
void LayOutMessages(GameObject& canvas) {
    // The parts' names derive from the panel's: GarageBoughtPanel has GarageBoughtPanelText and
    // GarageBoughtPanelOkButton. A panel that is absent is skipped and the rest are still placed.
    for (const char* name : {"NotEnoughCoinsPanel", "VehicleBoughtPanel",
                             "GarageNotEnoughCashPanel", "GarageBoughtPanel"}) {
        GameObject* panel = FindUnder(canvas, name);
        if (panel == nullptr) {
            continue;
        }
        // Of the 170 units of height the text takes 28 to 76 from the top and the button 20 to 64
        // from the bottom, which leaves 30 free between them.
        Place(*panel, P::Centre, 0, 0, 440, 170, S::Card);
        if (GameObject* text = FindUnder(*panel, std::string(name) + "Text")) {
            Place(*text, P::Band, kM, -28, kM, 48, S::Centred);
        }
        if (GameObject* ok = FindUnder(*panel, std::string(name) + "OkButton")) {
            Place(*ok, P::Bottom, 0, 20, 140, kH, S::Primary);
        }
    }
}
}  // namespace

std::vector<std::string> LayOutMenu(GameObject& canvas) {
    // The helpers come before the tables because LayOut finds only what exists: MenuCashCoin, the
    // titles and LeaderboardRowRank are made here and placed there. Captions placed by the helpers
    // also have to be in position before the first LayOut fills the button texts.
    AddExplanations(canvas);
    AddPictures(canvas);
    LayOutHistory(canvas);
    LayOutLevels(canvas);
    LayOutMessages(canvas);
    AddEmptyNotes(canvas);
    AddRanks(canvas);
    AddToggles(canvas);
    std::vector<std::string> missing;
    // The first LayOut already fills the unplaced button texts of the whole canvas, not just those
    // its table names. A text that a later table places is moved again, but keeps the centring and
    // body size unless its style sets others.
    for (const std::span<const Placement> table :
         {std::span<const Placement>(kMenu), std::span<const Placement>(kAccount),
          std::span<const Placement>(kScreens), std::span<const Placement>(kPopups)}) {
        // The returned vector lives until the loop ends, so its strings can be moved out. The
        // result lists missing names table by table, in row order.
        for (std::string& name : LayOut(canvas, table)) {
            missing.push_back(std::move(name));
        }
    }
    return missing;
}

}  // namespace citydrive::scenes
