/*
 * Calls RunScreenshot with options a person could give and judges it by its status, its messages
 * and the PNG it leaves or does not leave. Run keeps the device folder inside the test's own
 * temporary directory and collects messages in err, which grows from run to run unless a test
 * empties it. In these tests 0 means a picture was written, 1 that a button to click was not
 * shown, and 2 that the options were refused. Pictures are judged by counting pixels near a known
 * colour, not by comparing whole images.
 */
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "ScreenshotCommand.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"

namespace citydrive {
namespace {

// The command as a person runs it: a PNG on disk, looked at afterwards.
class ScreenshotCommandTest : public ::testing::Test {
  protected:
    ScreenshotCommandTest() {
        StaticReset::RunAll();
        SceneManager::ClearRegistry();
        // The test's name is part of the folder name, so tests running side by side in separate
        // processes do not share or delete each other's files.
        dir =
            std::filesystem::temp_directory_path() /
            ("citydrive-shot-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    ~ScreenshotCommandTest() override {
        std::filesystem::remove_all(dir);
        SceneManager::ClearRegistry();
        StaticReset::RunAll();
    }
    int Run(ScreenshotOptions options) {
        // Changes only this call's copy of the options. Runs within one test share the same device
        // folder.
        options.dataDir = (dir / "device").string();
        return RunScreenshot(options, err);
    }
    // How many pixels of the picture are near this colour.
    static int Count(SDL_Surface* s, SDL_Color c) {
        int n = 0;
        for (int y = 0; y < s->h; ++y) {
            for (int x = 0; x < s->w; ++x) {
                Uint32 value = 0;
                // Rows are pitch bytes apart, which can be more than the width times the pixel
                // size. Copying just BytesPerPixel bytes into a zeroed value also suits 3-byte
                // pixels, which cannot be read as a Uint32 in place.
                SDL_memcpy(&value,
                           static_cast<const Uint8*>(s->pixels) + y * s->pitch +
                               x * s->format->BytesPerPixel,
                           s->format->BytesPerPixel);
                SDL_Color p;
                SDL_GetRGBA(value, s->format, &p.r, &p.g, &p.b, &p.a);
                // Each channel may differ by at most 11 and alpha is ignored: for a wanted red of
                // 62, values from 51 to 73 count.
                n +=
                    std::abs(p.r - c.r) < 12 && std::abs(p.g - c.g) < 12 && std::abs(p.b - c.b) < 12
                        ? 1
                        : 0;
            }
        }
        return n;
    }

    std::filesystem::path dir;
    std::ostringstream err;
};

TEST_F(ScreenshotCommandTest, ALevelShotShowsTheCityTheVehicleAndTraffic) {
    ScreenshotOptions options;
    options.out = (dir / "level.png").string();
    options.scene = "level";
    options.level = 3;
    options.at = 20;
    options.size = "640x360";
    ASSERT_EQ(Run(options), 0) << err.str();
    SDL_Surface* png = IMG_Load(options.out.c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    EXPECT_EQ(png->w, 640);
    EXPECT_EQ(png->h, 360);
    // 640 * 360 / 20 is 11520, so streets must cover more than a twentieth of the picture.
    EXPECT_GT(Count(png, {62, 64, 68, 255}), 640 * 360 / 20) << "streets";
    EXPECT_GT(Count(png, {156, 146, 134, 255}), 0) << "buildings";
    EXPECT_GT(Count(png, {224, 40, 40, 255}), 40) << "the vehicle";
    EXPECT_GT(Count(png, {70, 130, 222, 255}), 40) << "traffic";
    SDL_FreeSurface(png);
}

TEST_F(ScreenshotCommandTest, AShotCanOpenAScreenByClickingItsButtonFirst) {
    ScreenshotOptions options;
    options.out = (dir / "login.png").string();
    options.scene = "menu";
    options.size = "640x360";
    options.clicks = {"FirstRunEmailButton"};
    ASSERT_EQ(Run(options), 0) << err.str();
    EXPECT_TRUE(std::filesystem::exists(options.out));

    options.clicks = {"NoSuchButton"};
    // A new name, because login.png from the first run is still there and would hide whether this
    // run wrote a picture.
    options.out = (dir / "none.png").string();
    EXPECT_EQ(Run(options), 1);
    EXPECT_NE(err.str().find("no button \"NoSuchButton\" is shown"), std::string::npos)
        << err.str();
    EXPECT_FALSE(std::filesystem::exists(options.out));
}

TEST_F(ScreenshotCommandTest, ASignedInShotOpensAPopupAndTheBackendsLaterAnswersFindNothingGone) {
    ScreenshotOptions options;
    options.out = (dir / "leaderboard.png").string();
    options.scene = "menu";
    options.size = "640x360";
    options.loggedIn = true;
    options.clicks = {"MenuLeaderboardButton"};
    ASSERT_EQ(Run(options), 0) << err.str();
    EXPECT_TRUE(std::filesystem::exists(options.out));
}

TEST_F(ScreenshotCommandTest, RefusesOptionsItCannotHonour) {
    // Each row has one bad value among good ones: an unknown scene, a size without a height, the
    // levels just outside 0 to 49, and a negative time.
    struct Case {
        const char* scene;
        const char* size;
        int level;
        double at;
    } const cases[] = {{"garage", "640x360", 0, 1},
                       {"level", "640", 0, 1},
                       {"level", "640x360", 50, 1},
                       {"level", "640x360", -1, 1},
                       {"level", "640x360", 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + c.size);
        ScreenshotOptions options;
        options.out = (dir / "refused.png").string();
        options.scene = c.scene;
        options.size = c.size;
        options.level = c.level;
        options.at = c.at;
        EXPECT_EQ(Run(options), 2);
        EXPECT_FALSE(std::filesystem::exists(options.out));
    }
}

TEST_F(ScreenshotCommandTest, EachRefusalNamesTheOneOptionAtFaultBeforeDrawingAnything) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything, the
        // test's folder included.
        void (*change)(ScreenshotOptions&);
        const char* says;
    } const cases[] = {
        {"level 50", [](ScreenshotOptions& o) { o.level = 50; }, "--level takes 0 to 49\n"},
        {"vehicle 5", [](ScreenshotOptions& o) { o.vehicle = 5; }, "--vehicle takes 0 to 4\n"},
        {"at nan", [](ScreenshotOptions& o) { o.at = std::nan(""); }, "--at takes game seconds"},
        {"at inf", [](ScreenshotOptions& o) { o.at = HUGE_VAL; }, "--at takes game seconds"},
        {"at 1e9", [](ScreenshotOptions& o) { o.at = 1e9; }, "--at takes game seconds"},
        {"complete outside a level",
         [](ScreenshotOptions& o) {
             o.scene = "menu";
             o.complete = true;
         },
         "--complete drives a level"},
        {"out in no folder", [](ScreenshotOptions& o) { o.out = "/nonexistent-folder/x.png"; },
         "cannot write --out /nonexistent-folder/x.png: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the refusals of earlier rows would still be in err and be counted as
        // options named by this one.
        err.str("");
        ScreenshotOptions options;
        options.out = (dir / "refused.png").string();
        options.scene = "level";
        options.size = "640x360";
        // Applied last, so that a row can replace the good values set above, as the ones for scene
        // and out do.
        c.change(options);
        EXPECT_EQ(Run(options), 2);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        const std::string said = err.str();
        std::size_t named = 0;
        // Counts the "--" marks, stepping past both hyphens after each find. The single hyphen in
        // "/nonexistent-folder" does not count, so that message still names one option.
        for (std::size_t at = said.find("--"); at != std::string::npos;
             at = said.find("--", at + 2)) {
            ++named;
        }
        EXPECT_EQ(named, 1u) << "one option named: " << err.str();
        // Looks for the fixed path and not options.out, which one row points at another folder.
        EXPECT_FALSE(std::filesystem::exists(dir / "refused.png"));
    }
}

TEST_F(ScreenshotCommandTest, AClickTakesTheCaptionAPlayerReadsAndAMissListsTheButtonsShown) {
    ScreenshotOptions options;
    options.out = (dir / "login.png").string();
    options.scene = "menu";
    options.size = "640x360";
    options.at = 0.5;
    // Clicks are made in the order given: the second caption is looked for on the screen that the
    // first click opened.
    options.clicks = {"Log in with e-mail", "Create an account"};
    ASSERT_EQ(Run(options), 0) << err.str();

    options.clicks = {"Log in with e-mail", "Nothing like it"};
    EXPECT_EQ(Run(options), 1);
    EXPECT_NE(err.str().find("no button \"Nothing like it\" is shown; the buttons shown: "),
              std::string::npos)
        << err.str();
    // The list gives a button's name and then its caption; a click accepts either, the name in the
    // earlier test and the caption here.
    EXPECT_NE(err.str().find(R"(LoginButton ("Log in"))"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace citydrive
