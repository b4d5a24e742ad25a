/*
 * Drops the table's hold on `rid` under the lock; false for an unknown or already closed id.
 */
#include "shell/ipc/resources.hpp"

namespace shell {

bool ResourceTable::close(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  return items_.erase(rid) > 0;
}

}  // namespace shell
