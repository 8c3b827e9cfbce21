#pragma once
#include <fmt/format.h>

#include <string>
#include <vector>

#include "DemoContent.h"
#include "account/AccountFixture.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "service/EmbeddedServer.h"
#include "support/ScopedEnv.h"

namespace citydrive::testing {

// The menu against the in-process backend, with players that earned points
// in play and a player of this device logged in through the screens.
class SocialFixture : public AccountFixture {
  protected:
    SocialFixture() : keyEnv_("CITYDRIVE_PRIVATE_KEY", backend->PrivateKey()) {}

    // Players p00@example.com, p01@..., with 3000, 2900, ... points, earned
    // level by level as a player earns them.
    void RankedPlayers(int count) {
        for (int i = 0; i < count; ++i) {
            DemoContent::AddPlayerWithPoints(*backend, fmt::format("p{:02}@example.com", i),
                                             3000 - 100 * i);
        }
    }

    void LogIn(const std::string& email) {
        backend->admin().CreateUser(email, kPassword);
        OpenMenu();
        Click("FirstRunEmailButton");
        Type("LoginEmailField", email);
        Type("LoginPasswordField", kPassword);
        Click("LoginButton");
        Settle();
        ASSERT_TRUE(IsShown("LoggedInView")) << Toast();
    }

    // The texts of every row under a container, in order; cells joined by " | ".
    static std::vector<std::string> Rows(const std::string& container) {
        std::vector<std::string> rows;
        GameObject* parent = GameObject::Find(container);
        if (parent == nullptr) {
            return rows;
        }
        for (int i = 0; i < parent->transform().childCount(); ++i) {
            GameObject& row = parent->transform().GetChild(i).gameObject();
            std::string line;
            for (Text* text : row.GetComponentsInChildren<Text>()) {
                line += (line.empty() ? "" : " | ") + text->text;
            }
            rows.push_back(line);
        }
        return rows;
    }

  private:
    ScopedEnv keyEnv_;
};

}  // namespace citydrive::testing
