#pragma once
#include <cstdint>
#include <string>

#include "core/ToasterUI.h"
#include "platform/engine/Component.h"
#include "platform/engine/EventHook.h"
#include "platform/engine/Handle.h"
#include "platform/http/HttpError.h"
#include "platform/http/JsonRecord.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

class GameObject;

// The account controller of the menu scene. Every screen reports through its
// toast and alert, reached through Instance.
class UserLoginHandler : public Component {
public:
    // The body of POST "user/scores"; the answer is read into one too.
    struct PostLevelScores {
        std::int32_t score = 0;
        std::string type;
        std::string signature;
        std::int64_t timestamp = 0;
        std::int32_t gameId = 0;
        std::string message;
        CITYDRIVE_RECORD(PostLevelScores, score, type, signature, timestamp, gameId, message)
    };
    // The answer of GET "user/scores?gameId=": the player's total in score.
    struct GetTotalScores {
        std::int32_t code = 0;
        std::string message;
        std::int32_t score = 0;
        CITYDRIVE_RECORD(GetTotalScores, code, message, score)
    };

    // The controller last enabled; empty once it is destroyed.
    static Handle<UserLoginHandler> Instance;
    static bool rootDeviceFounded;

    ToasterUI toaster;
    EventHook<> OldUser;
    std::string basePath;
    RequestOptions currentRequest;

    UserLoginHandler();

    void OnEnable() override;

    void DeactiveToaster();
    void DeactiveAlert();
    void PopUpPanel(GameObject* panel);

    // Scores: the total read back into "num_coins", and posts of the
    // pending score.
    void GetUpdatedScore();
    void PostScoresLevels();
    void PostScoreToServer(int score, const std::string& type);
    void failedOnPostingScores(const HttpError& err);
    std::string GetHMACBase64Text(const std::string& text);

private:
    // The body of the last PostScoresLevels, repeated as it is by the
    // bounded retries so the backend can tell a repeat.
    void SendScoresLevels();
    Json scoreBody_;
    std::string scoreSignature_;
    bool scoreBodyKept_ = false;
    int scoreRetries_ = 0;
};

}  // namespace citydrive
