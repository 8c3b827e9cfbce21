/*
 * Exercises the mapping between C++ structs and JSON that CITYDRIVE_RECORD sets up from a list of
 * fields. Small record types are written with ToJson and read back with FromJson or FromJsonText,
 * including a nested record and a vector of records. Missing, null and unknown keys are tolerated,
 * but a value of the wrong type or unreadable text ends in RecordError.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/JsonRecord.h"

namespace citydrive {
namespace {

struct Row {
    std::string _id;
    int amount = 0;
    CITYDRIVE_RECORD(Row, _id, amount)
};

struct Page {
    int code = 0;
    std::string message;
    std::int64_t timestamp = 0;
    double rate = 0;
    bool isActive = false;
    DateTime createdAt;
    Row top;
    std::vector<Row> rows;
    // Starts at a nonzero value so that a test can tell a field left alone from one reset to zero.
    int __v = 4;
    CITYDRIVE_RECORD(Page, code, message, timestamp, rate, isActive, createdAt, top, rows, __v)
};

TEST(JsonRecord, WritesEveryFieldInDeclarationOrder) {
    EXPECT_EQ(ToJson(Page{}).dump(),
              R"({"code":0,"message":"","timestamp":0,"rate":0.0,"isActive":false,"createdAt":"",)"
              R"("top":{"_id":"","amount":0},"rows":[],"__v":4})");

    Page page;
    page.code = -2;
    page.message = "Grüße & =";
    page.timestamp = 1700000000000;
    page.rows = {{"a", 1}, {"b", -2}};
    EXPECT_EQ(
        ToJson(page).dump(),
        R"({"code":-2,"message":"Grüße & =","timestamp":1700000000000,"rate":0.0,"isActive":false,)"
        R"("createdAt":"","top":{"_id":"","amount":0},"rows":[{"_id":"a","amount":1},{"_id":"b","amount":-2}],"__v":4})");
}

TEST(JsonRecord, ReadsKnownKeysAndLeavesTheRestAtTheirInitialValues) {
    // A null code counts as missing, and a number for createdAt doesn't refuse the record, unlike
    // a number for message.
    const Page page = FromJsonText<Page>(R"({
        "message": "ok", "timestamp": 9007199254740993, "rate": 2, "isActive": true,
        "top": {"_id": "t", "amount": 3, "unknown": [1, 2]},
        "rows": [{"_id": "x"}, {"amount": 5}],
        "createdAt": 12345, "code": null, "extra": {"deep": true}
    })");
    EXPECT_EQ(page.code, 0);
    EXPECT_EQ(page.message, "ok");
    // This is 2^53 + 1, which a double can't hold, so a reader that went through double would
    // return a neighbouring value.
    EXPECT_EQ(page.timestamp, 9007199254740993);
    EXPECT_EQ(page.rate, 2.0);
    EXPECT_TRUE(page.isActive);
    EXPECT_EQ(page.top._id, "t");
    EXPECT_EQ(page.top.amount, 3);
    // Stops the test here on a wrong size, since the lines below index into the vector.
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0]._id, "x");
    EXPECT_EQ(page.rows[0].amount, 0);
    EXPECT_EQ(page.rows[1]._id, "");
    EXPECT_EQ(page.rows[1].amount, 5);
    EXPECT_EQ(page.__v, 4) << "a missing key keeps the field's initial value";
}

TEST(JsonRecord, RoundTripsAHundredRows) {
    Page page;
    for (int i = 0; i < 100; ++i) {
        page.rows.push_back({"id" + std::to_string(i), i - 50});
    }
    // Comparing the JSON covers every field listed in the macro; the amounts run from -50 to 49,
    // so both signs are included.
    const Page back = FromJson<Page>(ToJson(page));
    EXPECT_EQ(ToJson(back), ToJson(page));
}

TEST(JsonRecord, ValueOfTheWrongTypeFailsTheRead) {
    // Several numbers here would pass if simply cast: 4294967296 is 2^32 and wraps to 0 in a
    // 32-bit int, and -0.5 truncates to 0. 9.3e18 is just above the largest 64-bit integer, about
    // 9.22e18. The last rows are a wrong top-level type, cut-off text and empty text.
    const char* cases[] = {
        R"({"code": "7"})",
        R"({"code": 1.5})",
        R"({"code": 4294967296.0})",
        R"({"code": -0.5})",
        R"({"timestamp": 9.3e18})",
        R"({"code": 4294967296})",
        R"({"code": true})",
        R"({"message": 7})",
        R"({"isActive": 1})",
        R"({"rate": "2"})",
        R"({"top": [1]})",
        R"({"rows": {"_id": "x"}})",
        R"({"rows": [{"amount": "x"}]})",
        R"([1, 2])",
        R"("text")",
        R"({"code": 1,)",
        "",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(FromJsonText<Page>(text), RecordError);
    }
}

// What counts is the value, not the spelling: 2e3 is accepted as 2000, while 1.5 is refused in the
// test above.
TEST(JsonRecord, AWholeNumberWithAFractionFillsAnIntegerField) {
    const Page page = FromJsonText<Page>(
        R"({"code": 25.0, "timestamp": -1.7e12, "top": {"amount": 2e3}, "__v": -0.0})");
    EXPECT_EQ(page.code, 25);
    EXPECT_EQ(page.timestamp, -1700000000000);
    EXPECT_EQ(page.top.amount, 2000);
    EXPECT_EQ(page.__v, 0);
}

// Unread wraps a field whose mismatched value is dropped, leaving the initial one, instead of
// failing the whole record. A matching value is still stored and written back as a plain JSON
// value, without a wrapper object.
struct Winner {
    Unread<int> score;
    Unread<std::string> email;
    int place = 0;
    CITYDRIVE_RECORD(Winner, score, email, place)
};

TEST(JsonRecord, AFieldNoCodeReadsNeverRefusesTheRecord) {
    const Winner odd = FromJsonText<Winner>(R"({"score": 12.5, "email": 3, "place": 2})");
    EXPECT_EQ(odd.score.value, 0);
    EXPECT_EQ(odd.email.value, "");
    EXPECT_EQ(odd.place, 2);
    const Winner plain = FromJsonText<Winner>(R"({"score": 1200, "email": "a@b", "place": 1})");
    EXPECT_EQ(plain.score.value, 1200);
    EXPECT_EQ(plain.email.value, "a@b");
    EXPECT_EQ(ToJson(plain).dump(), R"({"score":1200,"email":"a@b","place":1})");
    EXPECT_THROW(FromJsonText<Winner>(R"({"score": 1, "place": 2.5})"), RecordError)
        << "a field the game reads is still checked";
}

TEST(JsonRecord, ErrorNamesTheField) {
    try {
        FromJsonText<Page>(R"({"message": ["no"]})");
        FAIL() << "no error";
    } catch (const RecordError& e) {
        // The key is looked for in quotes, so changing how the message quotes field names breaks
        // this test.
        EXPECT_NE(std::string(e.what()).find("'message'"), std::string::npos) << e.what();
    }
}

TEST(JsonRecord, HostileTextIsUnreadableAsARecordError) {
    // Builds depth opening brackets followed by as many closing ones, which is valid JSON, so
    // depth is the only reason to refuse it.
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    const struct {
        const char* label;
        std::string text;
        bool readable;
    } cases[] = {
        {"at the limit", "{\"extra\":" + nested(kMaxJsonNesting - 1) + "}", true},
        {"one past the limit", "{\"extra\":" + nested(kMaxJsonNesting) + "}", false},
        {"deep objects", std::string(100, '{') + std::string(100, '}'), false},
        {"brackets inside a string do not count", "{\"message\":\"" + nested(500) + "\"}", true},
        {"an escaped quote does not end the string",
         "{\"message\":\"\\\"" + std::string(500, '[') + "\"}", true},
        {"200,000 deep", nested(200'000), false},
        {"a number too large for a double", R"({"rate":1.5e4000})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.readable) {
            EXPECT_NO_THROW(FromJsonText<Page>(c.text));
        } else {
            EXPECT_THROW(FromJsonText<Page>(c.text), RecordError);
        }
    }
}

}  // namespace
}  // namespace citydrive
