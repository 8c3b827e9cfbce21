#pragma once

namespace citydrive::server {

const char* ServerVersion();

}  // namespace citydrive::server
