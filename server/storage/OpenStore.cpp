#include "storage/OpenStore.h"

#include "storage/SqliteStore.h"

namespace citydrive::server {

std::shared_ptr<Store> OpenStore(const std::string& address) {
    return std::make_shared<SqliteStore>(address);
}

bool StoreExists(const std::string& address) { return std::filesystem::is_regular_file(address); }

}  // namespace citydrive::server
