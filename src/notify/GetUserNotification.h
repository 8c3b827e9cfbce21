#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"
#include "platform/http/DateTime.h"
#include "platform/http/HttpError.h"
#include "platform/http/JsonRecord.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

class GameObject;
class Text;

// The notification inbox of the menu: one row per notification the backend
// keeps for the player, copied from the scene's row template, with read
// markers, an unread badge and a details panel; opening a notification tells
// the backend it was read.
class GetUserNotification : public Component {
  public:
    // ---- Records ----
    struct variables {
        std::int32_t id = 0;
        std::string subject;
        std::string message;
        bool is_read = false;
        std::int32_t user_id = 0;
        std::string createdAt;
        DateTime updatedAt;
        CITYDRIVE_RECORD(variables, id, subject, message, is_read, user_id, createdAt, updatedAt)
    };
    // The answer of GET "user/notifications".
    struct getNotifications {
        std::int32_t code = 0;
        std::vector<variables> data;
        std::string unreadNotification;
        CITYDRIVE_RECORD(getNotifications, code, data, unreadNotification)
    };
    // The answer of PUT "user/notifications?notificationId=".
    struct flipNotificationStatus {
        std::int32_t code = 0;
        std::string message;
        CITYDRIVE_RECORD(flipNotificationStatus, code, message)
    };

    // Row step and the names the engine and the scene give the rows' parts.
    static constexpr float kRowStep = -95;
    static constexpr const char* kRowCopyName = "template(Clone)";

    inline static SceneInstance<GetUserNotification> _instance;
    // _instance, or the active inbox of the loaded scenes (then kept).
    static GetUserNotification* Instance() { return _instance.Find(); }

    // ---- Set in the scene ----
    Handle<GameObject> templateForNotification;
    Handle<GameObject> containerForNotification;
    Handle<GameObject> templateForNotificationDetails;
    Handle<GameObject> DetailsPanel;
    Handle<GameObject> UnreadImage;
    Handle<Text> UnreadCountText;

    // ---- Set by the code ----
    std::int32_t notificationEntries = 0;
    RequestOptions currentRequest;

    // Bound in the scene: fetches unless rows already exist.
    void checkforClone();
    void getUserPushNotifications();
    void NotificationsTable(std::int32_t id, const std::string& subject, const std::string& message,
                            bool isRead, const std::string& createdAt, std::int32_t i);
    void OnNotificationButtonClicked(const std::string& id);
    void setNotificationStatustoRead(const std::string& notificationId);

  private:
    void ShowList(const getNotifications& answer);
};

}  // namespace citydrive
