/*
 * Removes and counts table entries under the same mutex that add and get take.
 */
#include "bridge/resources.h"

namespace sagewell::bridge {

bool ResourceTable::close(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  // The entry is destroyed while the mutex is held, so the destructor of a resource must not call
  // back into the table.
  return resources_.erase(rid) == 1;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return resources_.size();
}

}  // namespace sagewell::bridge
