#include "account/UserLoginHandler.h"

namespace citydrive {

// The transaction popup is not part of the menu yet: no rows to build.
Handle<GameObject> UserLoginHandler::GetTransHistoryTemplateRect() { return {}; }
Handle<GameObject> UserLoginHandler::GetTransHistoryContainerRect() { return {}; }

}  // namespace citydrive
