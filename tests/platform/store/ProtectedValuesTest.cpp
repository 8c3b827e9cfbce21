/*
 * Checks that values under a configured set of keys are stored sealed behind a prefix and read
 * back in the clear, while values under other keys stay plain. Tests that store something open a
 * PreferenceStore, in memory or in a temporary folder, write through ProtectedValues or Prefs, and
 * then look at the raw stored text or the files on disk. The open store, the protected key set and
 * the log sinks are shared by the whole process, so the fixture sets them up before a test and
 * resets the store and the sinks afterwards. The later tests spoil a sealed value or swap its key
 * file, and check the key file's creation, mode and reuse.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "platform/base/Log.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"
#include "platform/store/ProtectedValues.h"
#include "platform/store/StoreTestFiles.h"
#include "support/LogCapture.h"

namespace citydrive {
namespace {

using testing::AnyFileContains;
using testing::TempFolder;
using testing::WriteWholeFile;

class ProtectedValuesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The store outlives a single test, so one left open earlier would otherwise still be
        // current here.
        PreferenceStore::ResetForTests();
        // The keys a game would hand in; the store itself knows none.
        ProtectedValues::SetProtectedKeys({"idtoken", "playerpwd", "userGoogleAccountAccessCode"});
        // The sink keeps a reference to the `log` member, not a copy, so it must be replaced
        // before the fixture is destroyed; TearDown does that.
        SetLogSinks({std::make_shared<spdlog::sinks::ostream_sink_mt>(log)});
    }
    void TearDown() override {
        // Runs while `folder` still exists, since the fixture's members are destroyed only after
        // TearDown.
        PreferenceStore::ResetForTests();
        SetLogSinks({std::make_shared<spdlog::sinks::stderr_color_sink_mt>()});
    }

    // Closes before opening the same folder again, so whatever is read next must have survived on
    // disk rather than in the old store's memory.
    PreferenceStore& Reopen() {
        PreferenceStore::CloseCurrent();
        return PreferenceStore::Open(folder.path());
    }
    // Goes past ProtectedValues to the store itself, so a protected key gives its sealed text,
    // prefix included.
    std::string Raw(std::string_view key) { return PreferenceStore::Current().GetString(key); }

    TempFolder folder;
    std::ostringstream log;
};

TEST_F(ProtectedValuesTest, OnlyTheKeysHandedInAreProtected) {
    for (const char* key : {"idtoken", "playerpwd", "userGoogleAccountAccessCode"}) {
        EXPECT_TRUE(ProtectedValues::IsProtectedKey(key)) << key;
    }
    // Keys match whole and by case: "IDTOKEN" and "idtoken2" both miss "idtoken".
    for (const char* key : {"playerEmail", "IDTOKEN", "idtoken2", ""}) {
        EXPECT_FALSE(ProtectedValues::IsProtectedKey(key)) << key;
    }
}

TEST_F(ProtectedValuesTest, SecretsRoundTripAndNeverReachTheDiskInTheClear) {
    PreferenceStore::Open(folder.path());
    for (const char* key : {"idtoken", "playerpwd", "userGoogleAccountAccessCode"}) {
        // The secrets share the marker "SECRET-", as in "SECRET-idtoken-4711", so one search of
        // the folder covers them all.
        const std::string secret = std::string("SECRET-") + key + "-4711";
        ProtectedValues::SetString(key, secret);
        EXPECT_TRUE(Raw(key).starts_with(ProtectedValues::kPrefix)) << key;
        // A prefix put in front of plain text would pass the check above, so the secret itself
        // must be absent too.
        EXPECT_EQ(Raw(key).find(secret), std::string::npos);
        EXPECT_EQ(ProtectedValues::GetString(key), secret);
    }
    // Flushed before the search, because a value still waiting in memory would let the search pass
    // without proving anything.
    PreferenceStore::FlushCurrent();
    EXPECT_FALSE(AnyFileContains(folder.path(), "SECRET-"));

    Reopen();
    // Closing and opening are further chances for text to reach a file, so the folder is searched
    // again.
    EXPECT_FALSE(AnyFileContains(folder.path(), "SECRET-"));
    EXPECT_EQ(ProtectedValues::GetString("idtoken"), "SECRET-idtoken-4711");
    EXPECT_EQ(ProtectedValues::GetString("userGoogleAccountAccessCode"),
              "SECRET-userGoogleAccountAccessCode-4711");
}

TEST_F(ProtectedValuesTest, EachWriteSealsAfresh) {
    PreferenceStore::OpenInMemory();
    ProtectedValues::SetString("idtoken", "same");
    const std::string first = Raw("idtoken");
    ProtectedValues::SetString("idtoken", "same");
    // Equal text under the same key gives different stored text each time, so stored forms cannot
    // be compared to find out whether a value changed.
    EXPECT_NE(Raw("idtoken"), first);
    EXPECT_EQ(ProtectedValues::GetString("idtoken"), "same");
}

TEST_F(ProtectedValuesTest, InMemoryStoreKeepsItsKeyInMemory) {
    PreferenceStore::OpenInMemory();
    // An empty secret is a real value: the key exists and reads as "" even though the caller
    // passes the default "d". Only after DeleteKey does a key fall back to the default.
    ProtectedValues::SetString("playerpwd", "");
    ProtectedValues::SetString("idtoken", "tok");
    EXPECT_TRUE(ProtectedValues::HasKey("playerpwd"));
    EXPECT_EQ(ProtectedValues::GetString("playerpwd", "d"), "");
    EXPECT_EQ(ProtectedValues::GetString("idtoken"), "tok");
    ProtectedValues::DeleteKey("idtoken");
    EXPECT_FALSE(ProtectedValues::HasKey("idtoken"));
    EXPECT_EQ(ProtectedValues::GetString("idtoken", "d"), "d");
}

TEST_F(ProtectedValuesTest, APlainValueIsReadAsItIsAndProtectedAtItsNextWrite) {
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    // Written through the store directly, so the text has no prefix; such text is taken as plain
    // and returned unchanged until a protected write replaces it.
    store.SetString("idtoken", "old-plain-token");
    EXPECT_EQ(ProtectedValues::GetString("idtoken"), "old-plain-token");
    EXPECT_EQ(Prefs::GetString("idtoken"), "old-plain-token");

    ProtectedValues::SetString("idtoken", "new-token");
    EXPECT_TRUE(Raw("idtoken").starts_with(ProtectedValues::kPrefix));
    PreferenceStore::FlushCurrent();
    EXPECT_FALSE(AnyFileContains(folder.path(), "new-token"));
    EXPECT_EQ(ProtectedValues::GetString("idtoken"), "new-token");
}

TEST_F(ProtectedValuesTest, ANonTextValueUnderAProtectedKeyReadsAsTheDefault) {
    // A value of another type gives the caller's default, unlike sealed text that cannot be
    // decrypted, which reads as empty.
    PreferenceStore::OpenInMemory().SetInt("idtoken", 5);
    EXPECT_EQ(ProtectedValues::GetString("idtoken", "d"), "d");
}

TEST_F(ProtectedValuesTest, OtherKeysPassThroughInTheClear) {
    PreferenceStore::OpenInMemory();
    // One key goes in through ProtectedValues and the other through Prefs; neither is in the
    // protected set, so both are stored as given.
    ProtectedValues::SetString("playerEmail", "a@b.c");
    Prefs::SetString("reffcode", "R1");
    EXPECT_EQ(Raw("playerEmail"), "a@b.c");
    EXPECT_EQ(Raw("reffcode"), "R1");
}

TEST_F(ProtectedValuesTest, ThePrefsFacadeProtectsTheSecretsToo) {
    PreferenceStore::OpenInMemory();
    // Both entry points share one sealed form, so what Prefs writes can be read through either.
    Prefs::SetString("playerpwd", "hunter2");
    EXPECT_TRUE(Raw("playerpwd").starts_with(ProtectedValues::kPrefix));
    EXPECT_EQ(Prefs::GetString("playerpwd"), "hunter2");
    EXPECT_EQ(ProtectedValues::GetString("playerpwd"), "hunter2");
}

// Each case spoils the sealed "idtoken" in its own way; every one reads as
// empty and logs a warning that names the key but not the value.
struct TamperCase {
    const char* name;
    // A plain function pointer, so the lambdas below capture nothing and work only on these
    // arguments. The last case closes and reopens the store, so the caller reads through the
    // current store afterwards rather than through `store`.
    void (*spoil)(PreferenceStore& store, const std::filesystem::path& folder);
};

std::string Sealed(PreferenceStore& store) { return store.GetString("idtoken"); }

const TamperCase kTamperings[] = {
    {"a flipped ciphertext byte",
     [](PreferenceStore& store, const std::filesystem::path&) {
         std::string sealed = Sealed(store);
         // In Base64, the character 20 places after the prefix holds bits of decoded byte 15 (20 *
         // 6 / 8), well away from the end of the text.
         char& c = sealed[ProtectedValues::kPrefix.size() + 20];
         // The new character always differs from the old one and is still valid Base64, so the
         // text decodes and the failure has to come from decryption.
         c = c == 'A' ? 'B' : 'A';
         store.SetString("idtoken", sealed);
     }},
    {"a cut-off tag",
     [](PreferenceStore& store, const std::filesystem::path&) {
         const std::string sealed = Sealed(store);
         // Eight characters are two whole Base64 groups, so the rest still decodes and only lacks
         // its last bytes.
         store.SetString("idtoken", sealed.substr(0, sealed.size() - 8));
     }},
    {"text that is not Base64",
     [](PreferenceStore& store, const std::filesystem::path&) {
         // An asterisk is not in the Base64 alphabet, so this case fails at decoding.
         store.SetString("idtoken", std::string(ProtectedValues::kPrefix) + "***not base64***");
     }},
    {"nothing after the prefix",
     [](PreferenceStore& store, const std::filesystem::path&) {
         // The prefix marks the value as sealed but nothing follows it, so it must count as broken
         // rather than as an empty plain value.
         store.SetString("idtoken", std::string(ProtectedValues::kPrefix));
     }},
    {"a value sealed for another key",
     [](PreferenceStore& store, const std::filesystem::path&) {
         // The copied text is intact and was sealed in the same store, so it can fail only if the
         // name of the key takes part in the sealing. The secret is the same one, which lets the
         // shared log check cover it as well.
         ProtectedValues::SetString("playerpwd", "the-secret-value");
         store.SetString("idtoken", store.GetString("playerpwd"));
     }},
    {"another key file",
     [](PreferenceStore&, const std::filesystem::path& folder) {
         PreferenceStore::CloseCurrent();
         // Replaced while the store is closed, so the next open meets the new file. Its 32 bytes
         // match the length of a real key file, which leaves the content as the only difference.
         WriteWholeFile(folder / ProtectedValues::kKeyFileName, std::string(32, 'k'));
         PreferenceStore::Open(folder);
     }},
};

TEST_F(ProtectedValuesTest, AValueThatDoesNotDecryptReadsAsEmpty) {
    for (const TamperCase& tamper : kTamperings) {
        SCOPED_TRACE(tamper.name);
        // A folder for each case, so a key file replaced by one case cannot affect the next.
        TempFolder scratch;
        PreferenceStore& store = PreferenceStore::Open(scratch.path());
        ProtectedValues::SetString("idtoken", "the-secret-value");
        PreferenceStore::FlushCurrent();
        // Emptied after the write, so the searches below see only what spoiling and reading
        // logged.
        log.str("");

        tamper.spoil(store, scratch.path());
        // A broken value still counts as present, and the read gives "" instead of "default", so
        // callers can tell it from a missing key.
        EXPECT_TRUE(ProtectedValues::HasKey("idtoken"));
        EXPECT_EQ(ProtectedValues::GetString("idtoken", "default"), "");
        EXPECT_NE(log.str().find("idtoken"), std::string::npos) << log.str();
        EXPECT_EQ(log.str().find("the-secret-value"), std::string::npos) << log.str();
        // Done before the iteration ends, while the folder of `scratch` still exists.
        PreferenceStore::ResetForTests();
    }
}

TEST_F(ProtectedValuesTest, TheKeyFileIsMadeOnFirstUseWithOwnerOnlyAccess) {
    const std::filesystem::path keyFile = ProtectedValues::KeyFilePath(folder.path());
    // Storing an unprotected value needs no key, so the key file must not appear yet.
    PreferenceStore::Open(folder.path()).SetString("playerEmail", "a@b.c");
    EXPECT_FALSE(std::filesystem::exists(keyFile));

    // Even a permissive umask must not open the key to others.
    const mode_t savedMask = umask(0);
    ProtectedValues::SetString("idtoken", "tok");
    // The umask belongs to the whole process, so it is put back before any assertion can leave the
    // test.
    umask(savedMask);

    struct stat info {};
    ASSERT_EQ(stat(keyFile.c_str(), &info), 0);
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so the mode must be
    // exactly 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        // The trailing dot picks out names that extend "prefs.key", such as a temporary file that
        // was never renamed.
        leftovers += entry.path().filename().string().starts_with("prefs.key.") ? 1 : 0;
    }
    EXPECT_EQ(leftovers, 0u) << "temporary key file left behind";
}

TEST_F(ProtectedValuesTest, TheKeyFileIsKeptAcrossReopens) {
    PreferenceStore::Open(folder.path());
    ProtectedValues::SetString("idtoken", "tok");
    const std::string key = testing::ReadWholeFile(ProtectedValues::KeyFilePath(folder.path()));
    Reopen();
    // A write after the reopen is where a second key could be made, so the file is compared only
    // after it. A new key would also leave "idtoken" unreadable.
    ProtectedValues::SetString("playerpwd", "pw");
    EXPECT_EQ(testing::ReadWholeFile(ProtectedValues::KeyFilePath(folder.path())), key);
    EXPECT_EQ(ProtectedValues::GetString("idtoken"), "tok");
}

TEST_F(ProtectedValuesTest, AKeyFileOthersCanReadIsNarrowedToTheOwner) {
    PreferenceStore::Open(folder.path());
    ProtectedValues::SetString("idtoken", "tok");
    const std::filesystem::path keyFile = ProtectedValues::KeyFilePath(folder.path());
    PreferenceStore::CloseCurrent();
    ASSERT_EQ(chmod(keyFile.c_str(), 0644), 0);

    // Hides the fixture's stream of the same name for the rest of this test.
    testing::LogCapture log;
    // Nothing protected is read or written before the mode is checked, so opening the store must
    // narrow it by itself.
    PreferenceStore::Open(folder.path());
    struct stat info {};
    ASSERT_EQ(stat(keyFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_NE(log.Joined().find("its mode is now 0600"), std::string::npos) << log.Joined();
    EXPECT_EQ(ProtectedValues::GetString("idtoken"), "tok");
}

}  // namespace
}  // namespace citydrive
