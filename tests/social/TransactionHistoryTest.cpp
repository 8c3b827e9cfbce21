#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Transform.h"
#include "platform/ui/RectTransform.h"
#include "social/TransactionPopUp.h"
#include "wallet/WalletFixture.h"

namespace citydrive {
namespace {

const char* const kThree =
    R"({"code":200,"message":"Transactions","transactions":[)"
    R"({"_id":"3","userId":"7","amount":12.5,"to":"ann@example.com","symbol":"BTC",)"
    R"("status":"pending","type":"withdraw","market":"BINANCE","createdAt":"2026-12-24T09:00:00Z",)"
    R"("updatedAt":"2026-12-24T09:00:00Z","gameId":5,"__v":0,"tx_hash":""},)"
    R"({"_id":"2","userId":"7","amount":3,"to":"a b+c@example.com","symbol":"ETH",)"
    R"("status":"completed","type":"withdraw","market":"BINANCE","gameId":5,"__v":1,"tx_hash":"0x1"},)"
    R"({"_id":"1","userId":"7","amount":0.0000004,"to":"old@example.com","symbol":"BNB",)"
    R"("status":"","type":"withdraw","market":"OTHER","gameId":5,"__v":0,"tx_hash":""}]})";

class TransactionHistoryTest : public testing::WalletFixture {
  protected:
    void OpenHistory() {
        Click("TransactionHistoryButton");
        RunUntilAnswered();
    }

    struct Row {
        float y;
        std::vector<std::string> cells;
        friend bool operator==(const Row&, const Row&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Row& row) {
            out << row.y << ":";
            for (const auto& cell : row.cells) {
                out << " [" << cell << "]";
            }
            return out;
        }
    };
    // The shown rows under the container, in the order they were added.
    static std::vector<Row> Rows() {
        std::vector<Row> rows;
        Transform& container = GameObject::Find("TransactionRows")->transform();
        for (int i = 0; i < container.childCount(); ++i) {
            GameObject& row = container.GetChild(i).gameObject();
            if (!row.activeSelf()) {
                continue;
            }
            Row read{row.transform().anchoredPosition.y, {}};
            Transform& cells = row.transform().GetChild(0);
            for (int c = 0; c < cells.childCount(); ++c) {
                read.cells.push_back(
                    cells.GetChild(c).gameObject().GetComponent<InputField>()->text);
            }
            rows.push_back(read);
        }
        return rows;
    }
};

TEST_F(TransactionHistoryTest, EachWithdrawalBecomesARowInTheAnswersOrder) {
    UseStub(0);
    Answer([](Answers& a) { a.transactions = kThree; });
    OpenMenu();
    OpenHistory();

    const auto calls = RequestsTo("/user/transactions");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "GET");
    EXPECT_EQ(calls[0].Header("jwt"), "stub-token");
    EXPECT_EQ(account->transactionEntries, 3);
    const std::vector<Row> expected = {
        {-55, {"12.5", "BTC", "BINANCE", "ann@example.com", "pending"}},
        {-110, {"3", "ETH", "BINANCE", "a b+c@example.com", "completed"}},
        {-165, {"4e-07", "BNB", "OTHER", "old@example.com", ""}},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_FALSE(GameObject::Find("TransactionRowTemplate"))
        << "the template itself is never shown";

    // A second opening builds the rows again on top of the first ones.
    Click("TransactionCloseButton");
    OpenHistory();
    std::vector<Row> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(Rows(), twice);
}

TEST_F(TransactionHistoryTest, NoWithdrawalsShowNoRecordFound) {
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"empty list", R"({"code":200,"message":"Transactions","transactions":[]})"},
        {"no list", R"({"code":200,"message":"Transactions"})"},
    };
    UseStub(0);
    OpenMenu();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer([&c](Answers& a) { a.transactions = c.answer; });
        OpenHistory();
        EXPECT_EQ(Toast(), "No record found");
        EXPECT_EQ(account->transactionEntries, 0);
        EXPECT_TRUE(Rows().empty());
        Click("TransactionCloseButton");
        account->toaster.ClearToastMessage();
    }
}

TEST_F(TransactionHistoryTest, AFailedListShowsNothing) {
    UseStub(0);
    Answer([](Answers& a) { a.transactions = "not json"; });
    OpenMenu();
    OpenHistory();
    EXPECT_EQ(Toast(), "");
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(IsShown("TransactionPopup"));
}

TEST_F(TransactionHistoryTest, TheControllerHandsOutThePopupLastOpened) {
    UseStub(0);
    OpenMenu();
    EXPECT_FALSE(UserLoginHandler::GetTransHistoryTemplateRect());
    EXPECT_TRUE(UserLoginHandler::GetTransactionsTextFields().empty());
    OpenHistory();
    EXPECT_EQ(UserLoginHandler::GetTransHistoryTemplateRect().get()->name(),
              "TransactionRowTemplate");
    EXPECT_EQ(UserLoginHandler::GetTransHistoryContainerRect().get()->name(), "TransactionRows");
    std::vector<std::string> headings;
    for (const auto& text : UserLoginHandler::GetTransactionsTextFields()) {
        headings.push_back(text->text);
    }
    EXPECT_EQ(headings,
              (std::vector<std::string>{"Amount", "Currency", "Market", "Address", "Status"}));
}

}  // namespace
}  // namespace citydrive
