#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "front/AccessLog.h"
#include "platform/store/StoreTestFiles.h"

namespace citydrive::server::testing {
namespace {

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A rotation moves the file away and asks for a reopen (SIGHUP): the lines
// before it stay in the moved file, the ones after go to a new one by the
// old name, and none is lost or written twice.
TEST(AccessLogTest, AReopenAfterARotationStartsANewFileAndLosesNoLine) {
    citydrive::testing::TempFolder folder;
    const auto file = folder.path() / "access.log";
    AccessLog log(file);
    log.Write("first");
    log.Write("second");
    log.Flush();
    std::filesystem::rename(file, folder.path() / "access.log.1");
    log.Write("third");  // queued before the reopen: still the old file's
    log.Reopen();
    log.Flush();
    log.Write("fourth");
    log.Flush();
    EXPECT_EQ(Contents(folder.path() / "access.log.1"), "first\nsecond\nthird\n");
    EXPECT_EQ(Contents(file), "fourth\n");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);
    EXPECT_EQ(log.Dropped(), 0U);
}

TEST(AccessLogTest, AFileThatCannotBeOpenedIsRefusedAtOnce) {
    citydrive::testing::TempFolder folder;
    EXPECT_THROW(AccessLog(folder.path() / "missing" / "access.log"), std::runtime_error);
}

}  // namespace
}  // namespace citydrive::server::testing
