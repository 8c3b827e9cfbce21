#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "service/ServerContext.h"

namespace citydrive::server {

// The currencies a player can withdraw to, with their dollar rates. Public:
// the list needs no login.
class Currencies {
  public:
    explicit Currencies(const ServerContext& context) : context_(context) {}

    nlohmann::ordered_json List(const std::string& gameId) const;

  private:
    const ServerContext& context_;
};

}  // namespace citydrive::server
