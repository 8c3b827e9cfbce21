/*
 * Builds the HTML answers of the password reset as a status and a whole page. Form, Done and
 * Expired each supply the inner markup, and one shared frame puts the head, style and heading
 * around it. Nothing is stored: the token travels in a hidden field of the form and comes back
 * with the post.
 */
#include "mail/ResetPage.h"

#include "HtmlText.h"

namespace citydrive::server {

namespace {

// Inserts `content` as markup, unescaped, so callers must escape whatever they did not write
// themselves.
std::string Page(const std::string& content) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>citydrive: new password</title>"
           "<style>body{font-family:sans-serif;max-width:26em;margin:3em auto;padding:0 1em}"
           "input{display:block;width:100%;margin:.3em 0 1em;padding:.4em}"
           ".problem{color:#a00}</style></head><body><h1>citydrive</h1>\n" +
           content + "\n</body></html>\n";
}

}  // namespace

ResetPage::Answer ResetPage::Form(const std::string& token, const std::string& problem) {
    std::string content =
        "<p>Choose a new password: at least 8 characters with an upper-case "
        "letter, a lower-case letter, a digit and a special character.</p>\n";
    if (!problem.empty()) {
        content += "<p class=\"problem\">" + HtmlText::Escape(problem) + "</p>\n";
    }
    // The action is relative: a page at /x/reset posts to /x/reset again. The token is escaped
    // because it stands inside a quoted attribute, which a quote in it would otherwise end.
    content +=
        "<form method=\"post\" action=\"reset\">"
        "<input type=\"hidden\" name=\"token\" value=\"" +
        HtmlText::Escape(token) +
        "\">"
        "<label>New password<input type=\"password\" name=\"password\" "
        "autocomplete=\"new-password\" required></label>"
        "<label>Once more<input type=\"password\" name=\"again\" autocomplete=\"new-password\" "
        "required></label>"
        "<button type=\"submit\">Set the password</button></form>";
    // A problem text means the last try was refused, so the same form then goes out as 400.
    return {problem.empty() ? 200 : 400, Page(content)};
}

ResetPage::Answer ResetPage::Done() {
    return {200, Page("<p>Your password is changed. Log in with it in the game; other devices "
                      "have been logged out.</p>")};
}

ResetPage::Answer ResetPage::Expired() {
    return {400, Page("<p>This link is used, expired or unknown. Ask the game for a new one "
                      "with \"Forgot password\".</p>")};
}

}  // namespace citydrive::server
