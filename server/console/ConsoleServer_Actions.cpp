/*
 * Carries out the console's POST forms. An action hands Act a function that reads and checks the
 * fields, runs one admin operation through Audited and returns the address to show next. The field
 * helpers report bad input by throwing std::invalid_argument, which Act turns into a page with
 * status 400, so these checks stand before the Audited call. The `done` key in the returned
 * address has to be one that Framed knows, or the operator sees no notice.
 */
#include <functional>
#include <stdexcept>

#include "ConsoleForm.h"
#include "ConsoleReply.h"
#include "ConsoleServer.h"
#include "admin/Admin.h"
#include "rules/TimeText.h"

namespace citydrive::server {

namespace {

std::string Field(const HttpRequest& request, std::string_view name) {
    return ConsoleForm::Field(request, name);
}

// `what` opens the message, as in "the points must be a whole number". An empty field, "+5", " 12"
// and a number beyond 64 bits are all refused with it.
std::int64_t WholeField(const HttpRequest& request, std::string_view name, const char* what) {
    const auto value = ConsoleForm::Whole(Field(request, name));
    if (!value) {
        throw std::invalid_argument(std::string(what) + " must be a whole number");
    }
    return *value;
}

// "1e3" passes; "1,5" does not, because parsing stops at the comma and the rest of the text is
// left over.
double DecimalField(const HttpRequest& request, std::string_view name, const char* what) {
    const auto value = ConsoleForm::Decimal(Field(request, name));
    if (!value) {
        throw std::invalid_argument(std::string(what) + " must be a number");
    }
    return *value;
}

// Refuses the empty text alone: a single blank counts as a value.
std::string RequiredField(const HttpRequest& request, std::string_view name, const char* what) {
    std::string value = Field(request, name);
    if (value.empty()) {
        throw std::invalid_argument(std::string(what) + " is missing");
    }
    return value;
}

// The caller passes the time in, so that several fields of one form can share the same "now".
std::int64_t TimeField(const HttpRequest& request, std::string_view name, std::int64_t nowMs) {
    const std::string text = Field(request, name);
    if (text == "now") {
        return nowMs;
    }
    const auto parsed = TimeText::Parse(text);
    if (!parsed) {
        throw std::invalid_argument("not a time: " + text + " (give e.g. 2026-01-31T12:00:00Z)");
    }
    return *parsed;
}

}  // namespace

// A refusal of the rules is shown on a page of its own, with the way back;
// nothing was written then, nor put on the trail.
FrontResponse ConsoleServer::Act(const Visit& visit, const std::string& back,
                                 const std::function<std::string()>& run) {
    // Other exceptions, such as a storage error, pass through to Answer, which logs them and
    // replies with 500 or 503.
    try {
        return ConsoleReply::Redirect(run());
    } catch (const std::invalid_argument& refused) {
        return Framed(visit, "Not done",
                      "<p><a href=\"" + HtmlText::Escape(back) + "\">Back</a></p>",
                      std::string("Not done: ") + refused.what(), 400);
    }
}

FrontResponse ConsoleServer::Grant(const Visit& visit) {
    const HttpRequest& r = visit.request;
    // Built before the id is checked, so it can hold whatever was typed; Act escapes it when it
    // writes the link.
    const std::string back = "/player?id=" + Field(r, "id");
    // Capturing by reference works because Act calls the function before it returns.
    return Act(visit, back, [&]() -> std::string {
        const std::int64_t id = WholeField(r, "id", "the player");
        const std::int64_t points = WholeField(r, "points", "the points");
        const std::string reason = RequiredField(r, "reason", "a reason");
        // Negative numbers pass and take points away; zero would put a row on the trail for no
        // change.
        if (points == 0) {
            throw std::invalid_argument("grant a number of points other than 0");
        }
        // The form sends an id while the admin operation takes an e-mail, so the player is looked
        // up first.
        const auto player =
            context_->store->Read([&](StoreReads& store) { return store.FindPlayer(id); });
        if (!player) {
            throw std::invalid_argument("no such player");
        }
        // The plus is added by hand because std::to_string writes only the minus: 50 reads "+50
        // points", -20 reads "-20 points".
        const std::string detail = player->email + " " + (points > 0 ? "+" : "") +
                                   std::to_string(points) + " points: " + reason;
        Audited(visit, "grant", detail).Grant(player->email, points, "operator: " + reason);
        // Uses the parsed number, not the field's text, so nothing else typed gets into the
        // Location header.
        return "/player?id=" + std::to_string(id) + "&done=granted";
    });
}

FrontResponse ConsoleServer::RevokeLogins(const Visit& visit) {
    const HttpRequest& r = visit.request;
    return Act(visit, "/player?id=" + Field(r, "id"), [&]() -> std::string {
        const std::int64_t id = WholeField(r, "id", "the player");
        // As in Grant, the id is turned into the e-mail that the operation and the audit row need.
        const auto player =
            context_->store->Read([&](StoreReads& store) { return store.FindPlayer(id); });
        if (!player) {
            throw std::invalid_argument("no such player");
        }
        Audited(visit, "revoke-logins", player->email).RevokeLogins(player->email);
        return "/player?id=" + std::to_string(id) + "&done=revoked";
    });
}

FrontResponse ConsoleServer::CompleteWithdrawal(const Visit& visit) {
    const HttpRequest& r = visit.request;
    return Act(visit, "/withdrawals", [&]() -> std::string {
        const std::int64_t id = WholeField(r, "id", "the withdrawal");
        const std::string hash = RequiredField(r, "txhash", "the transfer hash");
        // If the operation itself refuses with std::invalid_argument, Act shows that just like a
        // bad field.
        Audited(visit, "complete-withdrawal",
                "withdrawal " + std::to_string(id) + ", transfer " + hash)
            .CompleteWithdrawal(id, hash);
        return "/withdrawals?done=completed";
    });
}

FrontResponse ConsoleServer::CancelWithdrawal(const Visit& visit) {
    const HttpRequest& r = visit.request;
    return Act(visit, "/withdrawals", [&]() -> std::string {
        const std::int64_t id = WholeField(r, "id", "the withdrawal");
        // Worded as done before the call, since the row is stored in the operation's own
        // transaction.
        Audited(visit, "cancel-withdrawal", "withdrawal " + std::to_string(id) + ", refunded")
            .CancelWithdrawal(id);
        return "/withdrawals?done=cancelled";
    });
}

FrontResponse ConsoleServer::CreateEvent(const Visit& visit) {
    const HttpRequest& r = visit.request;
    return Act(visit, "/events", [&]() -> std::string {
        // Read once: "now" in both start and end means the same instant.
        const std::int64_t now = context_->NowMs();
        // The values follow the member order of EventDefinition and are evaluated from top to
        // bottom, so a bad start is reported before a bad end. An empty winners field means 0; any
        // text in `inactive` creates the event switched off.
        Admin::EventDefinition event{
            Field(r, "name"),
            Field(r, "description"),
            TimeField(r, "start", now),
            TimeField(r, "end", now),
            static_cast<std::int32_t>(
                Field(r, "winners").empty() ? 0 : WholeField(r, "winners", "the winners")),
            Field(r, "inactive").empty()};
        // Written from the parsed times, so a field of "now" appears on the trail as the actual
        // time.
        const std::string detail = event.name + ", " + TimeText::Iso(event.startMs) + " to " +
                                   TimeText::Iso(event.endMs) +
                                   (event.active ? "" : ", switched off");
        Audited(visit, "create-event", detail).CreateEvent(event);
        return "/events?done=event";
    });
}

FrontResponse ConsoleServer::AddWinner(const Visit& visit) {
    const HttpRequest& r = visit.request;
    return Act(visit, "/events", [&]() -> std::string {
        const std::int64_t event = WholeField(r, "event", "the event");
        const std::string email = RequiredField(r, "email", "the player's e-mail");
        const std::int64_t score = WholeField(r, "score", "the score");
        const double usd = DecimalField(r, "usd", "the prize");
        // A prize of 0 is allowed.
        if (usd < 0) {
            throw std::invalid_argument("a prize cannot be negative");
        }
        // The trail shows the prize as typed: std::to_string would turn 0.5 into "0.500000".
        Audited(visit, "add-winner",
                "event " + std::to_string(event) + ": " + email + ", score " +
                    std::to_string(score) + ", USD " + Field(r, "usd"))
            .AddWinner(event, email, score, usd);
        return "/events?done=winner";
    });
}

FrontResponse ConsoleServer::Notify(const Visit& visit) {
    const HttpRequest& r = visit.request;
    return Act(visit, "/notifications", [&]() -> std::string {
        const std::string to = Field(r, "to");
        const bool all = !Field(r, "all").empty();
        // True when both or neither are given: an empty `to` without `all` compares true with
        // true, a filled `to` with `all` false with false. Because Notify takes an empty recipient
        // for every player, this check keeps a forgotten address from becoming a message to
        // everyone.
        if (to.empty() == !all) {
            throw std::invalid_argument("give either a player's e-mail or every player");
        }
        const std::string subject = Field(r, "subject");
        Audited(visit, "notify", (all ? std::string("every player") : to) + ": " + subject)
            .Notify(all ? "" : to, subject, Field(r, "message"));
        return "/notifications?done=sent";
    });
}

FrontResponse ConsoleServer::SetRate(const Visit& visit) {
    const HttpRequest& r = visit.request;
    return Act(visit, "/currencies", [&]() -> std::string {
        const std::string symbol = RequiredField(r, "symbol", "the currency");
        const double rate = DecimalField(r, "rate", "the rate");
        Audited(visit, "set-rate", symbol + " " + Field(r, "rate") + " USD").SetRate(symbol, rate);
        return "/currencies?done=rate";
    });
}

FrontResponse ConsoleServer::SetOffered(const Visit& visit) {
    const HttpRequest& r = visit.request;
    return Act(visit, "/currencies", [&]() -> std::string {
        const std::string symbol = RequiredField(r, "symbol", "the currency");
        // Anything but "1", a missing field included, withdraws the currency; the same value picks
        // the action's name on the trail.
        const bool offered = Field(r, "offered") == "1";
        Audited(visit, offered ? "enable-currency" : "disable-currency", symbol)
            .SetCurrencyActive(symbol, offered);
        return "/currencies?done=offered";
    });
}

FrontResponse ConsoleServer::AddCurrency(const Visit& visit) {
    const HttpRequest& r = visit.request;
    return Act(visit, "/currencies", [&]() -> std::string {
        const std::string symbol = Field(r, "symbol");
        const std::int64_t decimals = WholeField(r, "decimals", "the decimals");
        // Checked while still 64 bits wide: after the cast to 32 bits below, 4294967298 would have
        // become 2 and passed.
        if (decimals < 0 || decimals > 18) {
            throw std::invalid_argument("a currency has 0 to 18 decimals");
        }
        const double denominator = DecimalField(r, "denominator", "the denominator");
        const double rate = DecimalField(r, "rate", "the rate");
        Audited(visit, "add-currency",
                symbol + " " + Field(r, "name") + ", " + std::to_string(decimals) +
                    " decimals, rate " + Field(r, "rate") + " USD")
            .AddCurrency(symbol, Field(r, "name"), static_cast<std::int32_t>(decimals), denominator,
                         Field(r, "image"), rate);
        return "/currencies?done=currency";
    });
}

}  // namespace citydrive::server
