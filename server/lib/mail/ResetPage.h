#pragma once
#include <string>

namespace citydrive::server {

// The small page a reset mail links to, where the player sets a new password.
struct ResetPage {
    struct Answer {
        int status = 200;
        std::string html;
    };
    // The form; `problem` (if any) says why the last try was refused.
    static Answer Form(const std::string& token, const std::string& problem = "");
    static Answer Done();
    // A link that is unknown, used or expired: no form, only the way forward.
    static Answer Expired();
};

}  // namespace citydrive::server
