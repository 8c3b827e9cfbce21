/*
 * Pairs each account refusal with its HTTP status and a literal JSON body. The bodies are written
 * out rather than built by a JSON library, because spacing or field order chosen elsewhere could
 * change their length.
 */
#include "rules/AccountErrors.h"

namespace citydrive::server {

ApiError AccountErrors::UserNotFound() {
    return ApiError(404, R"({"code":404,"message":"User Not Found"})");
}

ApiError AccountErrors::IncorrectPassword() {
    return ApiError(401, R"({"code":401,"message":"Password Not Correct"})");
}

ApiError AccountErrors::InvalidCredentials() {
    return ApiError(401, R"({"code":401,"message":"Invalid Credentials"})");
}

ApiError AccountErrors::IncorrectEmail() {
    return ApiError(
        400, R"({"code":400,"message":"Incorrect Email: write it in the form ab@example.com"})");
}

ApiError AccountErrors::EmailRegistered() {
    return ApiError(409, R"({"code":409,"message":"Email Is Registered"})");
}

// The frame around a message takes 25 characters and this message 140, which gives the 165. Even
// the spelling "atleast" counts: a space in it would make 166.
ApiError AccountErrors::WeakPassword() {
    return ApiError(
        400,
        R"({"code":400,"message":"Password must be atleast 8 characters with 1 uppercase letter, 1 special character and alphanumeric characters; please choose a stronger one"})");
}

ApiError AccountErrors::NoPasswordToReset() {
    return ApiError(
        409,
        R"({"code":409,"message":"This account signs in with Google and has no password to reset here."})");
}

ApiError AccountErrors::EmailNotRegistered() {
    return ApiError(404, R"({"code":404,"message":"Email Not Found"})");
}

}  // namespace citydrive::server
