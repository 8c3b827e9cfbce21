#pragma once
#include <stdexcept>
#include <string>

namespace citydrive::server {

// A refusal that reaches the player's device: an HTTP status and the JSON
// body sent with it. Thrown by handlers and turned into the answer in one
// place, after any open transaction has been rolled back.
class ApiError : public std::runtime_error {
  public:
    ApiError(int status, std::string body)
        : std::runtime_error(body), status_(status), body_(std::move(body)) {}

    // The usual body {"code":status,"message":text}, never of a length by
    // which the game classifies account refusals (see IsClassifiedLength).
    static ApiError Of(int status, const std::string& message);

    // The game tells login, registration and reset refusals apart by the
    // number of characters of the body alone; only those refusals
    // (AccountErrors) may have these lengths.
    static bool IsClassifiedLength(std::size_t length);

    int status() const { return status_; }
    const std::string& body() const { return body_; }

  private:
    int status_;
    std::string body_;
};

}  // namespace citydrive::server
