/*
 * Renders the console's pages on the server. A page reads its data from the store or through an
 * Admin built directly on it, not through Audited, since viewing changes nothing. It turns the
 * records into table rows, escaping text as it joins it, and fills a template with them. Framed
 * then sets the result into the common layout with the operator, a notice and the session's CSRF
 * token. Pages with forms pass that token to their templates too, because AnswerSignedIn refuses a
 * POST without it.
 */
#include <algorithm>
#include <array>
#include <map>

#include "ConsoleForm.h"
#include "ConsoleReply.h"
#include "ConsoleServer.h"
#include "admin/Admin.h"
#include "rules/TimeText.h"

namespace citydrive::server {

namespace {

constexpr std::int64_t kLedgerPage = 50;
constexpr std::int64_t kAuditPage = 100;
// Caps what one answer can grow to; the filters reach the rows beyond it.
constexpr std::size_t kWithdrawalRows = 500;
// A day in milliseconds, 86,400,000; used for the start of today and for the date a week ahead.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// What the redirect after an action may announce: fixed texts only, so a
// link made elsewhere cannot put words on the operator's screen.
constexpr std::array<std::pair<const char*, const char*>, 10> kDone = {{
    {"granted", "The points were booked."},
    {"revoked", "The player's logins were ended."},
    {"completed", "The withdrawal is completed."},
    {"cancelled", "The withdrawal is cancelled and its points are refunded."},
    {"event", "The event was created."},
    {"winner", "The winner was added."},
    {"sent", "The notification was sent."},
    {"rate", "The rate was set."},
    {"offered", "The currency's offer was changed."},
    {"currency", "The currency was added."},
}};

// Takes plain text: markup passed in would be shown to the operator as characters.
std::string Cell(const std::string& text) { return "<td>" + HtmlText::Escape(text) + "</td>"; }

std::string NumberCell(std::int64_t value) {
    return "<td class=\"number\">" + std::to_string(value) + "</td>";
}

// `page` counts from 0 and is shown from 1; `base` has to end where the number goes, as in
// "&page=". The division rounds up: 101 rows at 50 a page give (101 + 49) / 50 = 3 pages. No rows
// give 0, which the maximum lifts to 1, so an empty list reads "Page 1 of 1".
std::string Pager(const std::string& base, std::int64_t page, std::int64_t total,
                  std::int64_t size) {
    const std::int64_t pages = std::max<std::int64_t>(1, (total + size - 1) / size);
    std::string out =
        "<p class=\"pages\">Page " + std::to_string(page + 1) + " of " + std::to_string(pages);
    if (page > 0) {
        // Lower pages are the newer ones, as the lists start with the latest rows. The whole
        // address is escaped because `base` may contain '&'.
        out += " · <a href=\"" + HtmlText::Escape(base + std::to_string(page - 1)) + "\">newer</a>";
    }
    if (page + 1 < pages) {
        out += " · <a href=\"" + HtmlText::Escape(base + std::to_string(page + 1)) + "\">older</a>";
    }
    return out + "</p>";
}

// A missing, malformed, negative or too large number falls back to the first page instead of
// failing. The upper bound also keeps the row offset small: 999,999 times 100 is far from
// overflowing 64 bits.
std::int64_t PageNumber(const HttpRequest& request) {
    const std::string text = request.Param("page");
    if (text.empty()) {
        return 0;
    }
    const auto number = ConsoleForm::Whole(text);
    return number && *number >= 0 && *number < 1000000 ? *number : 0;
}

// The empty value stands for no filter and is labelled "all". If `chosen` is not among the values,
// nothing is marked and the browser shows the first option.
std::string Options(const std::vector<std::string>& values, const std::string& chosen) {
    std::string out;
    for (const std::string& value : values) {
        out += "<option value=\"" + HtmlText::Escape(value) + "\"" +
               (value == chosen ? " selected" : "") + ">" +
               HtmlText::Escape(value.empty() ? "all" : value) + "</option>";
    }
    return out;
}

std::string Amount(std::int64_t units, int decimals, const std::string& symbol) {
    return HtmlText::Units(units, decimals) + " " + symbol;
}

}  // namespace

FrontResponse ConsoleServer::Framed(const Visit& visit, const std::string& title,
                                    const std::string& content, const std::string& problem,
                                    int status) {
    std::string notice;
    // A problem takes precedence: a `done` key in the same address is then ignored. The text is
    // escaped because it can quote what the operator typed, as the message for a bad time does.
    if (!problem.empty()) {
        notice = "<p class=\"problem\" id=\"problem\">" + HtmlText::Escape(problem) + "</p>";
    } else {
        const std::string done = visit.request.Param("done");
        for (const auto& [key, text] : kDone) {
            if (done == key) {
                // Goes in unescaped, since it comes from the table above and not from the request.
                // An unknown key leaves the notice empty.
                notice = std::string("<p class=\"notice\" id=\"notice\">") + text + "</p>";
            }
        }
    }
    FrontResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    // `content` is finished HTML, so callers have to escape the values in it beforehand.
    response.body =
        HtmlText::Fill(HtmlText::File("layout.html"), {{"title", title},
                                                       {"operator", visit.session.operatorEmail},
                                                       {"csrf", visit.session.session.csrfToken},
                                                       {"notice", notice},
                                                       {"content", content}});
    return response;
}

FrontResponse ConsoleServer::Overview(const Visit& visit) {
    const std::int64_t now = context_->NowMs();
    // Subtracting the remainder rounds down to midnight UTC, so "today" is the UTC day and not the
    // operator's. With now = 1,000,000,000 the remainder is 49,600,000 and the day starts at
    // 950,400,000.
    const ConsoleFigures figures =
        context_->store->Read([&](StoreReads& store) { return store.Figures(now - now % kDayMs); });
    // Units get a sum type of their own: with 18 decimals one whole coin is 10^18 units, and a
    // signed 64-bit sum would end at about 9.2 coins.
    struct Pending {
        std::int64_t count = 0;
        std::int64_t points = 0;
        HtmlText::Wide units = 0;
    };
    // By symbol and the decimals the payout was made in.
    std::map<std::pair<std::string, int>, Pending> pending;
    std::int64_t pendingCount = 0;
    for (const auto& w :
         Admin(context_->store, settings_.passwordCost, context_->clock).ListWithdrawals()) {
        if (w.status == "pending") {
            // The first withdrawal of a key creates an entry of zeros. Decimals belong to the key
            // because units of different scale cannot be added: one symbol paid out with 6 and
            // with 8 decimals gives two rows.
            Pending& sum = pending[{w.symbol, w.decimals}];
            ++sum.count;
            sum.points += w.amountInOrb;
            sum.units += w.payoutUnits;
            ++pendingCount;
        }
    }
    std::string rows;
    for (const auto& [key, sum] : pending) {
        rows += "<tr>" + Cell(key.first) + NumberCell(sum.count) + NumberCell(sum.points) +
                "<td class=\"number\">" +
                HtmlText::Escape(HtmlText::Units(sum.units, key.second) + " " + key.first) +
                "</td></tr>";
    }
    if (rows.empty()) {
        rows = "<tr><td colspan=\"4\">None pending.</td></tr>";
    }
    std::string metrics = "<p>The server's metrics are not connected.</p>";
    // Calling an unset std::function would throw, so the sentence above stays when no metrics are
    // connected.
    if (settings_.metricFigures) {
        metrics = "<dl class=\"figures\" id=\"metrics\">";
        for (const auto& [name, value] : settings_.metricFigures()) {
            metrics += "<div><dt>" + HtmlText::Escape(name) + "</dt><dd>" +
                       HtmlText::Escape(value) + "</dd></div>";
        }
        metrics += "</dl>";
    }
    return Framed(visit, "Overview",
                  HtmlText::Fill(HtmlText::File("overview.html"),
                                 {{"players", std::to_string(figures.players)},
                                  {"circulation", std::to_string(figures.pointsInCirculation)},
                                  {"earnedToday", std::to_string(figures.pointsEarnedSince)},
                                  {"pendingCount", std::to_string(pendingCount)},
                                  {"pendingRows", rows},
                                  {"metrics", metrics}}));
}

FrontResponse ConsoleServer::Players(const Visit& visit) {
    const std::string query = visit.request.Param("q");
    std::string result;
    // Without a query the page is just the search form, with no message about a player not found.
    if (!query.empty()) {
        // Both lookups share one Read. The e-mail goes first; the referral code is tried when no
        // player has that e-mail.
        const auto id = context_->store->Read([&](StoreReads& store) {
            auto found = store.FindUserIdByEmail(query);
            return found ? found : store.FindUserIdByReferralCode(query);
        });
        if (id) {
            // A hit leads to the player's own address, so reloading shows the player and does not
            // search again.
            return ConsoleReply::Redirect("/player?id=" + std::to_string(*id));
        }
        result = "<p id=\"no-player\">No player has that e-mail or referral code.</p>";
    }
    return Framed(
        visit, "Players",
        HtmlText::Fill(HtmlText::File("players.html"), {{"q", query}, {"result", result}}));
}

FrontResponse ConsoleServer::Player(const Visit& visit) {
    // Text that is not a number leaves this empty and ends in the same 404 as an unknown id.
    const auto id = ConsoleForm::Whole(visit.request.Param("id"));
    const std::int64_t page = PageNumber(visit.request);
    struct Seen {
        std::optional<PlayerRecord> player;
        std::vector<LedgerEntry> ledger;
        std::int64_t ledgerRows = 0;
        std::vector<StoredWithdrawal> withdrawals;
        std::vector<Invite> invites;
    };
    // Everything the page shows is fetched in one Read, and the HTML is built after it, so the
    // store is not held up by rendering.
    const Seen seen = context_->store->Read([&](StoreReads& store) {
        Seen s;
        if (id) {
            s.player = store.FindPlayer(*id);
        }
        // A player is found only when `id` has a value, which is what makes the uses of *id below
        // valid.
        if (s.player) {
            // Limit, then offset: page 2 skips 100 rows and shows up to 50 from the 101st on. The
            // separate count gives Pager its total.
            s.ledger = store.LedgerOf(*id, kLedgerPage, page * kLedgerPage);
            s.ledgerRows = store.CountLedgerRows(*id);
            s.withdrawals = store.WithdrawalsOf(*id);
            s.invites = store.InvitesOf(*id);
        }
        return s;
    });
    if (!seen.player) {
        return Framed(visit, "Player", "", "No such player.", 404);
    }
    // Refers into `seen`, which lives to the end of the function.
    const PlayerRecord& p = *seen.player;
    std::string ledger;
    for (const LedgerEntry& e : seen.ledger) {
        ledger += "<tr>" + NumberCell(e.id) + Cell(TimeText::Iso(e.createdAtMs)) + Cell(e.kind) +
                  NumberCell(e.amount) + Cell(e.label) + "</tr>";
    }
    std::string withdrawals;
    for (const StoredWithdrawal& w : seen.withdrawals) {
        withdrawals += "<tr>" + NumberCell(w.id) + Cell(TimeText::Iso(w.createdAtMs)) +
                       Cell(Amount(w.payoutUnits, w.payoutDecimals, w.symbol)) + Cell(w.address) +
                       Cell(w.status) + Cell(w.txHash) + "</tr>";
    }
    std::string invites;
    for (const Invite& invite : seen.invites) {
        invites += "<li><a href=\"/player?id=" + std::to_string(invite.invitedId) + "\">" +
                   HtmlText::Escape(invite.invitedEmail) + "</a></li>";
    }
    // The version doubles as a counter: 0 means logins were never ended, 3 reads as ended 3 times.
    const std::string logins = p.loginVersion == 0 ? "never ended"
                                                   : "ended " + std::to_string(p.loginVersion) +
                                                         " time(s); the latest "
                                                         "logins are live";
    // The token goes in for this page's forms. Pager receives the player's id inside its base
    // address, so paging stays with the same player.
    return Framed(
        visit, "Player",
        HtmlText::Fill(HtmlText::File("player.html"),
                       {{"id", std::to_string(p.id)},
                        {"email", p.email},
                        {"balance", std::to_string(p.balance)},
                        {"earned", std::to_string(p.earned)},
                        {"referralCode", p.referralCode},
                        {"referredBy", p.referredByEmail.empty() ? "nobody" : p.referredByEmail},
                        {"registered", TimeText::Iso(p.createdAtMs)},
                        {"logins", logins},
                        {"csrf", visit.session.session.csrfToken},
                        {"ledgerRows", ledger},
                        {"ledgerPages", Pager("/player?id=" + std::to_string(p.id) + "&page=", page,
                                              seen.ledgerRows, kLedgerPage)},
                        {"withdrawalRows", withdrawals},
                        {"inviteRows", invites.empty() ? "<li>none</li>" : invites}}));
}

FrontResponse ConsoleServer::Withdrawals(const Visit& visit) {
    std::string status = visit.request.Param("status");
    const std::string currency = visit.request.Param("currency");
    // Looks at the raw query because absent and empty differ here: "/withdrawals" opens with the
    // pending ones, while "?status=", sent for "all", must keep its empty value and list every
    // status.
    if (visit.request.query.find("status=") == std::string::npos) {
        status = "pending";  // what needs the operator comes first
    }
    Admin admin(context_->store, settings_.passwordCost, context_->clock);
    auto list = admin.ListWithdrawals();
    // The leading empty entry becomes the "all" choice of the currency filter.
    std::vector<std::string> symbols{""};
    for (const auto& c : admin.ListCurrencies()) {
        symbols.push_back(c.symbol);
    }
    // An empty filter lets everything through. A status or currency that no withdrawal has removes
    // all rows, and the page says "None."
    std::erase_if(list, [&](const Admin::WithdrawalSummary& w) {
        return (!status.empty() && w.status != status) ||
               (!currency.empty() && w.symbol != currency);
    });
    // Pending first, then the newest.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        // If just one of the two is pending it goes first; otherwise the higher id does. Ids 3
        // completed, 5 pending, 9 cancelled and 4 pending come out as 5, 4, 9, 3.
        const bool aPending = a.status == "pending";
        const bool bPending = b.status == "pending";
        return aPending != bPending ? aPending : a.id > b.id;
    });
    std::string rows;
    // The cap follows the sort, so finished withdrawals cannot push pending ones off the page.
    for (std::size_t i = 0; i < list.size() && i < kWithdrawalRows; ++i) {
        const auto& w = list[i];
        const std::string id = std::to_string(w.id);
        // Buttons appear for pending withdrawals only; the forms need this row's id and the
        // session's token.
        const std::string action =
            w.status != "pending"
                ? ""
                : HtmlText::Fill(HtmlText::File("withdrawal-actions.html"),
                                 {{"csrf", visit.session.session.csrfToken}, {"id", id}});
        rows += HtmlText::Fill(HtmlText::File("withdrawal-row.html"),
                               {{"id", id},
                                {"email", w.email},
                                {"points", std::to_string(w.amountInOrb)},
                                {"amount", Amount(w.payoutUnits, w.decimals, w.symbol)},
                                {"address", w.address},
                                {"status", w.status},
                                {"actions", action}});
    }
    if (rows.empty()) {
        rows = "<tr><td colspan=\"7\">None.</td></tr>";
    }
    // Counts the rows left after the filter, not those drawn: 730 matches read "The first 500 of
    // 730".
    const std::string shown = list.size() > kWithdrawalRows
                                  ? "The first " + std::to_string(kWithdrawalRows) + " of " +
                                        std::to_string(list.size()) +
                                        "; narrow the filter to see the rest."
                                  : std::to_string(list.size()) + " withdrawal(s).";
    return Framed(visit, "Withdrawals",
                  HtmlText::Fill(HtmlText::File("withdrawals.html"),
                                 {{"statusOptions",
                                   Options({"", "pending", "completed", "cancelled"}, status)},
                                  {"currencyOptions", Options(symbols, currency)},
                                  {"shown", shown},
                                  {"rows", rows}}));
}

FrontResponse ConsoleServer::Events(const Visit& visit) {
    const std::int64_t now = context_->NowMs();
    std::string rows;
    for (const auto& e :
         Admin(context_->store, settings_.passwordCost, context_->clock).ListEvents()) {
        // The start belongs to the event and the end does not: from 1000 to 2000 it is live at
        // 1000 and at 1999, and over at 2000.
        const bool live = e.active && e.startMs <= now && now < e.endMs;
        // The order matters: a switched-off event says so whatever its dates. The last case needs
        // no test, since an active event that is not live and has started can only be past its
        // end.
        const std::string state = live              ? "<td class=\"live\">live</td>"
                                  : !e.active       ? "<td>switched off</td>"
                                  : now < e.startMs ? "<td>coming</td>"
                                                    : "<td>ended</td>";
        rows += "<tr>" + NumberCell(e.id) + Cell(e.name) + Cell(TimeText::Iso(e.startMs)) +
                Cell(TimeText::Iso(e.endMs)) + state +
                Cell(std::to_string(e.winnersAdded) + " of " + std::to_string(e.totalWinners)) +
                "</tr>";
    }
    // Both times come from the clock reading that decided the states above, so the form and the
    // table agree.
    return Framed(visit, "Events",
                  HtmlText::Fill(HtmlText::File("events.html"),
                                 {{"rows", rows},
                                  {"csrf", visit.session.session.csrfToken},
                                  {"now", TimeText::Iso(now)},
                                  {"weekLater", TimeText::Iso(now + 7 * kDayMs)}}));
}

FrontResponse ConsoleServer::Notifications(const Visit& visit) {
    return Framed(visit, "Notifications",
                  HtmlText::Fill(HtmlText::File("notifications.html"),
                                 {{"csrf", visit.session.session.csrfToken}}));
}

FrontResponse ConsoleServer::Currencies(const Visit& visit) {
    std::string rows;
    for (const auto& c :
         Admin(context_->store, settings_.passwordCost, context_->clock).ListCurrencies()) {
        // The form sends the state wanted, not a toggle: an offered currency gets "0" and "Stop
        // offering", another gets "1" and "Offer". Pressing the button twice on an old page
        // therefore ends in the same state. SetOffered reads "1" as offer.
        rows += HtmlText::Fill(HtmlText::File("currency-row.html"),
                               {{"csrf", visit.session.session.csrfToken},
                                {"symbol", c.symbol},
                                {"name", c.name},
                                {"rate", std::to_string(c.rate)},
                                {"decimals", std::to_string(c.decimals)},
                                {"offeredText", c.active ? "yes" : "no"},
                                {"offerAgain", c.active ? "0" : "1"},
                                {"offerButton", c.active ? "Stop offering" : "Offer"}});
    }
    return Framed(visit, "Currencies",
                  HtmlText::Fill(HtmlText::File("currencies.html"),
                                 {{"rows", rows}, {"csrf", visit.session.session.csrfToken}}));
}

FrontResponse ConsoleServer::Audit(const Visit& visit) {
    const std::int64_t page = PageNumber(visit.request);
    // One row more than a page tells whether there is an older page.
    auto trail = operators_.Trail(kAuditPage + 1, page * kAuditPage);
    // With 101 rows returned there is an older page and the extra row is dropped; with 100 or
    // fewer this is the last one. That saves counting the whole trail.
    const bool older = trail.size() > static_cast<std::size_t>(kAuditPage);
    if (older) {
        // The extra row is the last of the list and comes back as the first one of the next page,
        // whose offset is a multiple of 100.
        trail.pop_back();
    }
    std::string rows;
    for (const AuditRow& row : trail) {
        // The detail holds text from the forms, such as the reason of a grant, so it has to pass
        // through Cell.
        rows += "<tr>" + NumberCell(row.id) + Cell(TimeText::Iso(row.createdAtMs)) +
                Cell(row.operatorEmail) + Cell(row.action) + Cell(row.detail) +
                Cell(row.clientAddress) + "</tr>";
    }
    std::string pages = "<p class=\"pages\">";
    // These links hold nothing but a number computed here, so they need no escaping.
    if (page > 0) {
        pages += "<a href=\"/audit?page=" + std::to_string(page - 1) + "\">newer</a> ";
    }
    if (older) {
        pages += "<a href=\"/audit?page=" + std::to_string(page + 1) + "\">older</a>";
    }
    pages += "</p>";
    return Framed(visit, "Audit trail",
                  HtmlText::Fill(HtmlText::File("audit.html"), {{"rows", rows}, {"pages", pages}}));
}

}  // namespace citydrive::server
