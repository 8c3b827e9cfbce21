#include "storage/Store.h"

#include "storage/OpenStore.h"
#include "storage/StoreError.h"

namespace citydrive::server {}  // namespace citydrive::server
