/*
 * Returns the server's version as a string literal, never null.
 */
#include "service/ServerVersion.h"

namespace citydrive::server {
const char* ServerVersion() { return "0.1.0"; }
}  // namespace citydrive::server
