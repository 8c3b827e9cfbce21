#pragma once
#include "rules/ApiError.h"

namespace citydrive::server {

// The refusals of login, registration and password reset. The game tells them
// apart only by the number of characters of the body, so each body is a fixed
// text whose length is part of the contract: never reword one without
// keeping its length.
struct AccountErrors {
    static ApiError UserNotFound();        // login: 39
    static ApiError IncorrectPassword();   // login: 45
    static ApiError InvalidCredentials();  // login: 44
    static ApiError IncorrectEmail();      // login, registration, reset: 77
    static ApiError EmailRegistered();     // registration: 44
    static ApiError WeakPassword();        // registration: 165
    static ApiError NoPasswordToReset();   // reset: 93
    static ApiError EmailNotRegistered();  // reset: 40
};

}  // namespace citydrive::server
