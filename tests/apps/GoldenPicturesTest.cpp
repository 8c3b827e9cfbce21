/*
 * Draws each listed screen through the screenshot command and compares the result with a stored
 * picture, pixel by pixel, with a small allowance. Screens that show account data run against a
 * backend filled with fixed data at a fixed time, because any drawn code or moving date would
 * change the picture. When the update variable is set, the same run writes the pictures instead
 * and compares nothing. Each case has its own temporary folder and resets the process-wide state
 * around itself, so the order of the cases does not matter.
 */
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ScreenshotCommand.h"
#include "core/PreferenceKeys.h"
#include "core/Settings.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"
#include "service/EmbeddedServer.h"
#include "support/ScopedEnvVar.h"

namespace citydrive {
namespace {

// One screen as `citydrive screenshot` draws it, against its checked-in
// picture in tests/golden. CITYDRIVE_UPDATE_GOLDEN=1 (what `make
// screenshots` sets) writes the pictures instead of comparing them.
struct Screen {
    const char* name;
    const char* scene;
    // Names of the controls to press, handed to the screenshot command in this order.
    std::vector<std::string> clicks;
    // Needed only for screens without the prepared backend; a prepared screen is logged in
    // whatever this says.
    bool loggedIn = false;
    int level = 0;
    double at = 2;
    // Against the prepared backend, logged in as its player.
    bool prepared = false;
    // Also drawn at full size into docs/ as this picture of the README, when
    // the pictures are refreshed.
    const char* docs = nullptr;
    // Levels the device holds as completed, from the first on.
    int completedLevels = 0;
    // The level driven to its end: its level-complete panel.
    bool complete = false;
};

constexpr const char* kPlayer = "player@example.com";
constexpr const char* kPassword = "Sunny-Days-42";
// The player's own code, which the invited friend is then created with.
constexpr const char* kReferralCode = "CITY2026";

// The clock of the prepared backend stands still, so that every date it
// gives (a message's, a withdrawal's) comes out the same in every run.
std::chrono::system_clock::time_point PreparedNow() {
    // The pictures depend on this moment: changing it moves every date they show, so they would
    // have to be made again.
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1772366400000));
}

// A backend with data for the screens that show it: the player's points,
// withdrawals in each state, messages and a friend it invited; a live event
// with its winners.
class PreparedBackend {
  public:
    // The order matters. The server must run before its private key can be put in the environment,
    // and the player must exist before the friend who uses the player's referral code and before
    // the points, withdrawals and messages that belong to the player.
    PreparedBackend() {
        server::EmbeddedServerOptions options;
        options.passwordCost = server::PasswordHasher::Cost::Minimum;
        options.clock = PreparedNow;
        server_ = server::EmbeddedServer::Start(options);
        // Passes a callback that reloads the settings, so that the game signs with this server's
        // key and not with one read earlier.
        key_.emplace("CITYDRIVE_PRIVATE_KEY", server_->PrivateKey(), [] { Settings::Reload(); });
        // Dates are shown in the device's zone: one zone for every machine.
        zone_.emplace("TZ", "UTC", [] {});
        server::Admin& admin = server_->admin();
        const std::int64_t player = AddPlayer(admin);
        admin.CreateUser("ana.invited@example.com", kPassword, kReferralCode);
        // 57,400 points left once the withdrawals below are taken (12,000
        // and 25,000) and one (8,000) is given back.
        admin.Grant(kPlayer, 94400);
        AddWinners(admin);
        AddWithdrawals(admin, player);
        admin.Notify(kPlayer, "Welcome to the city", "Drive, pick up passengers, earn points.");
        admin.Notify(kPlayer, "Winter Sprint results", "The winners of the sprint are out.");
        admin.Notify(kPlayer, "Your withdrawal is on its way",
                     "12,000 points were paid out to your market account.");
    }
    std::string url() const { return server_->BaseUrl(); }

  private:
    // The player as registration makes one, but with a referral code of
    // its own choosing: a drawn one would differ in every picture.
    static std::int64_t AddPlayer(server::Admin& admin) {
        const server::PasswordHasher hasher(server::PasswordHasher::Cost::Minimum);
        // Writes to the store directly because the referral code has to be given here; the
        // password must therefore be hashed here too.
        const server::AddedUser added = admin.store()->Write([&](server::StoreWrites& store) {
            return store.AddUser({kPlayer, hasher.Hash(kPassword), "", kReferralCode, std::nullopt,
                                  server::ToMillis(PreparedNow())});
        });
        return added.id;
    }
    static void AddWinners(server::Admin& admin) {
        const std::int64_t now = server::ToMillis(PreparedNow());
        constexpr std::int64_t kDay = 24LL * 3600 * 1000;
        // The event began three days before the fixed moment and ends four days after it, so it
        // counts as live in every run.
        const std::int64_t event =
            admin.CreateEvent({"Winter Sprint", "The fastest drivers of the week", now - 3 * kDay,
                               now + 4 * kDay, 3, true});
        const struct {
            const char* email;
            std::int64_t score;
            double usd;
        } winners[] = {{"sean.driver@example.com", 15400, 25},
                       {"mia.wheels@example.com", 12800, 15},
                       {"li.route@example.com", 9900, 10}};
        for (const auto& w : winners) {
            const std::int64_t id = admin.CreateUser(w.email, kPassword);
            // The ranking is by points earned in play.
            admin.store()->Write([&](server::StoreWrites& store) {
                // The row is dated now, which lies inside the event's time span, and carries the
                // same score that is recorded for the winner below, so ranking and winners agree.
                return store.AddLedgerRow(
                    {id, w.score, server::LedgerKind::Score, "level 1", 0, std::nullopt, now});
            });
            admin.AddWinner(event, w.email, w.score, w.usd);
        }
    }
    void AddWithdrawals(server::Admin& admin, std::int64_t player) const {
        const std::int64_t now = server::ToMillis(PreparedNow());
        const struct {
            std::int64_t points;
            std::int64_t units;
            const char* symbol;
        } paid[] = {{12000, 104347, "ETH"}, {25000, 5000, "BTC"}, {8000, 31200, "BNB"}};
        std::vector<std::int64_t> ids;
        for (const auto& p : paid) {
            // The debit is a negative ledger row, and its id is stored in the withdrawal, so it
            // has to be added first. Both happen inside one Write call.
            ids.push_back(admin.store()->Write([&](server::StoreWrites& store) {
                // As a withdrawal through the game makes it: its debit first.
                const std::int64_t debit =
                    store.AddLedgerRow({player, -p.points, server::LedgerKind::Withdrawal,
                                        std::string("withdraw ") + p.symbol, 0, std::nullopt, now});
                return store.AddWithdrawal({player, debit, p.points, p.units, 8,
                                            "player+market@example.com", p.symbol, "BINANCE", 0,
                                            now});
            }));
        }
        // The ids follow the order of the table: the ETH withdrawal stays as it was made, BTC is
        // completed and BNB is cancelled. The points come to 94,400 - 12,000 - 25,000 - 8,000 +
        // 8,000 = 57,400.
        admin.CompleteWithdrawal(ids[1], "0x5eed");
        admin.CancelWithdrawal(ids[2]);
    }

    // Members are destroyed in reverse order, so the zone and the key are released before the
    // server stops. The two variables are optional because they can only be set once the server is
    // running.
    std::unique_ptr<server::EmbeddedServer> server_;
    std::optional<testing::ScopedEnvVar> key_;
    std::optional<testing::ScopedEnvVar> zone_;
};

void PrintTo(const Screen& s, std::ostream* out) { *out << s.name; }

// Two pixels are alike when no channel differs by more than this, and a
// picture matches when no more than this share of its pixels differ: room
// for the font's smoothing, none for a control that moved.
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.0001;

// Rows are pitch bytes apart, which may be more than width times pixel size. Copying the bytes
// also works for 3-byte pixels, which cannot be read as a whole integer. The coordinates are not
// checked, so they must lie inside the surface.
Uint32 PixelOf(SDL_Surface* s, int x, int y) {
    Uint32 value = 0;
    SDL_memcpy(&value,
               static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
               s->format->BytesPerPixel);
    return value;
}

SDL_Color ColourAt(SDL_Surface* s, int x, int y) {
    SDL_Color c{};
    // Goes through the surface's own format, so pictures loaded with different pixel layouts can
    // still be compared.
    SDL_GetRGBA(PixelOf(s, x, y), s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// Channels of 100 and 124 are alike, 100 and 125 are not. The bytes are widened to int before
// subtracting, so a negative difference does not wrap round. Alpha is left out of the comparison.
bool Alike(SDL_Color a, SDL_Color b) {
    return std::abs(a.r - b.r) <= kChannelTolerance && std::abs(a.g - b.g) <= kChannelTolerance &&
           std::abs(a.b - b.b) <= kChannelTolerance;
}

// The drawn picture, faint, with every differing pixel in red; returns how
// many differ.
int WriteDifference(SDL_Surface* drawn, SDL_Surface* golden, const std::filesystem::path& file) {
    // The output has the size of the drawn picture, and the golden one is read at the same
    // coordinates, so the caller must have checked that both sizes are equal. Neither input
    // surface is freed here.
    SDL_Surface* diff =
        SDL_CreateRGBSurfaceWithFormat(0, drawn->w, drawn->h, 32, SDL_PIXELFORMAT_RGBA32);
    int differing = 0;
    for (int y = 0; y < drawn->h; ++y) {
        for (int x = 0; x < drawn->w; ++x) {
            const SDL_Color a = ColourAt(drawn, x, y);
            const SDL_Color b = ColourAt(golden, x, y);
            const bool same = Alike(a, b);
            differing += same ? 0 : 1;
            // A quarter of the brightness, so 200 becomes 50, which makes the red pixels stand
            // out.
            const Uint32 shown = same ? SDL_MapRGBA(diff->format, a.r / 4, a.g / 4, a.b / 4, 255)
                                      : SDL_MapRGBA(diff->format, 255, 0, 0, 255);
            // The surface was created with 32 bits per pixel, hence the fixed 4 bytes.
            SDL_memcpy(static_cast<Uint8*>(diff->pixels) + y * diff->pitch + x * 4, &shown, 4);
        }
    }
    // The folder for differences need not exist until the first failure.
    std::filesystem::create_directories(file.parent_path());
    IMG_SavePNG(diff, file.string().c_str());
    SDL_FreeSurface(diff);
    return differing;
}

class GoldenPicturesTest : public ::testing::TestWithParam<Screen> {
  protected:
    GoldenPicturesTest() {
        StaticReset::RunAll();
        SceneManager::ClearRegistry();
        // The process id and the screen's name keep the folders apart when several test processes
        // run at the same time.
        dir = std::filesystem::temp_directory_path() /
              ("citydrive-golden-" + std::to_string(::getpid()) + "-" + GetParam().name);
        std::filesystem::create_directories(dir);
    }
    ~GoldenPicturesTest() override {
        std::filesystem::remove_all(dir);
        SceneManager::ClearRegistry();
        StaticReset::RunAll();
    }
    std::filesystem::path dir;
};

TEST_P(GoldenPicturesTest, TheScreenLooksAsItsCheckedInPicture) {
    const Screen& screen = GetParam();
    ScreenshotOptions options;
    options.out = (dir / "drawn.png").string();
    // Inside the temporary folder, so every case starts as a new device and its state is removed
    // with it.
    options.dataDir = (dir / "device").string();
    options.scene = screen.scene;
    options.clicks = screen.clicks;
    options.loggedIn = screen.loggedIn;
    options.level = screen.level;
    options.at = screen.at;
    options.complete = screen.complete;
    // Must be the size of the stored pictures, since the sizes are asserted equal before
    // comparing.
    options.size = "640x360";
    if (screen.completedLevels > 0) {
        // Fills the same folder that the screenshot command is about to use, and closes the store
        // again so that the command can open it itself.
        PreferenceStore::Open(options.dataDir);
        // Levels count from 0, so completedLevels = 2 marks levels 0 and 1 and leaves the rest
        // untouched.
        for (int level = 0; level < screen.completedLevels; ++level) {
            Prefs::SetInt(PreferenceKeys::Level(level), 1);
        }
        PreferenceStore::CloseCurrent();
    }
    // Lives until the end of the test, because the server and the environment it sets up must last
    // through every screenshot taken below, including the large one.
    std::optional<PreparedBackend> prepared;
    if (screen.prepared) {
        prepared.emplace();
        options.backend = prepared->url();
        options.loggedIn = true;
        options.email = kPlayer;
        options.password = kPassword;
    }
    std::ostringstream err;
    ASSERT_EQ(RunScreenshot(options, err), 0) << err.str();

    const std::filesystem::path golden =
        std::filesystem::path(CITYDRIVE_GOLDEN_DIR) / (std::string(screen.name) + ".png");
    // getenv gives null when the variable is unset; any value other than 1 also means compare.
    const char* update = std::getenv("CITYDRIVE_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::copy_file(options.out, golden,
                                   std::filesystem::copy_options::overwrite_existing);
        if (screen.docs != nullptr) {
            // Keeps the backend, login and clicks of the first picture, but uses a separate device
            // folder so that nothing saved by the first run shows in the second.
            ScreenshotOptions large = options;
            large.size = "960x540";
            large.dataDir = (dir / "device-large").string();
            large.out =
                (std::filesystem::path(CITYDRIVE_DOCS_DIR) / (std::string(screen.docs) + ".png"))
                    .string();
            ASSERT_EQ(RunScreenshot(large, err), 0) << err.str();
        }
        return;
    }
    SDL_Surface* drawn = IMG_Load(options.out.c_str());
    ASSERT_NE(drawn, nullptr) << IMG_GetError();
    SDL_Surface* expected = IMG_Load(golden.string().c_str());
    ASSERT_NE(expected, nullptr) << golden << " is missing: `make screenshots` makes it";
    // The loops below read both surfaces at the same coordinates, so a size difference has to stop
    // the test here.
    ASSERT_EQ(drawn->w, expected->w);
    ASSERT_EQ(drawn->h, expected->h);
    const std::filesystem::path diff =
        std::filesystem::path(CITYDRIVE_GOLDEN_DIFF_DIR) / (std::string(screen.name) + ".png");
    // Clears the picture of an earlier failure, so a file found here afterwards belongs to this
    // run. Removing a missing file is not an error.
    std::filesystem::remove(diff);
    int differing = 0;
    for (int y = 0; y < drawn->h; ++y) {
        for (int x = 0; x < drawn->w; ++x) {
            differing += Alike(ColourAt(drawn, x, y), ColourAt(expected, x, y)) ? 0 : 1;
        }
    }
    // At 640 by 360 there are 230,400 pixels; one in 10,000 is 23.04, cut down to 23 that may
    // differ.
    const int allowed = static_cast<int>(kDifferingShare * drawn->w * drawn->h);
    if (differing > allowed) {
        // Goes over the pixels a second time to draw them; its returned count is not needed, as
        // the total is already known.
        WriteDifference(drawn, expected, diff);
        ADD_FAILURE() << screen.name << ": " << differing << " pixels differ (at most " << allowed
                      << "); the difference is in " << diff
                      << "; `make screenshots` takes a wanted change";
    }
    SDL_FreeSurface(drawn);
    SDL_FreeSurface(expected);
}

// Short rows fill the fields by position: for the level row, the values after the scene are no
// clicks, not logged in, level 3 and 20 for at. Rows with named fields must keep the order of the
// declaration, and fields left out take their defaults.
INSTANTIATE_TEST_SUITE_P(
    Screens, GoldenPicturesTest,
    ::testing::Values(
        Screen{"first-run", "menu", {}}, Screen{"login", "menu", {"FirstRunEmailButton"}},
        Screen{"registration", "menu", {"FirstRunSignUpButton"}},
        Screen{"garage", "menu", {"GarageButton"}}, Screen{"level", "level", {}, false, 3, 20},
        Screen{"level-paused", "level", {"PauseButton"}, false, 3, 5},
        Screen{"below-minimum", "menu", {"CashOutButton"}, true},
        Screen{"leaderboard-empty", "menu", {"MenuLeaderboardButton"}, true},
        Screen{"history-empty", "menu", {"TransactionHistoryButton"}, true},
        Screen{"notification-settings", "menu", {"NotificationSettingsButton"}, true},
        Screen{.name = "leaderboard",
               .scene = "menu",
               .clicks = {"MenuLeaderboardButton"},
               .prepared = true,
               .docs = "leaderboard"},
        Screen{.name = "history",
               .scene = "menu",
               .clicks = {"TransactionHistoryButton"},
               .prepared = true,
               .docs = "history"},
        Screen{.name = "inbox",
               .scene = "menu",
               .clicks = {"InboxButton"},
               .prepared = true,
               .docs = "inbox"},
        Screen{.name = "referral",
               .scene = "menu",
               .clicks = {"MenuReferralButton", "ReferralInvitesButton"},
               .prepared = true,
               .docs = "referral"},
        Screen{.name = "cash-out",
               .scene = "menu",
               .clicks = {"CashOutButton"},
               .prepared = true,
               .docs = "cashout"},
        Screen{"vehicle-selection", "menu", {"PlayButton", "VehicleRightButton"}},
        // Two levels done: a completed, an open and a locked one show.
        Screen{.name = "level-list",
               .scene = "menu",
               .clicks = {"PlayButton", "VehicleSelectButton"},
               .completedLevels = 2},
        Screen{.name = "level-complete", .scene = "level", .clicks = {}, .complete = true},
        Screen{.name = "previous-winners",
               .scene = "menu",
               .clicks = {"MenuLeaderboardButton", "LeaderboardPreviousWinnersButton"},
               .prepared = true},
        Screen{.name = "notification-details",
               .scene = "menu",
               .clicks = {"InboxButton", "bgImage"},
               .prepared = true},
        Screen{.name = "account-panel",
               .scene = "menu",
               .clicks = {"OpenAccountPanelButton"},
               .prepared = true}),
    [](const ::testing::TestParamInfo<Screen>& info) {
        std::string name = info.param.name;
        // GoogleTest allows no dashes in test names, so first-run becomes firstrun. Two screens
        // whose names differ only in dashes would clash.
        std::erase(name, '-');
        return name;
    });

}  // namespace
}  // namespace citydrive
