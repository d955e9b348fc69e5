// Objects kept in the shell between calls (an update found by a check, the
// bytes of a download), handed to the page as numeric ids.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace sagewell::bridge {

class ResourceTable {
 public:
  template <typename T>
  std::uint32_t add(std::shared_ptr<T> resource) {
    std::lock_guard lock(mutex_);
    const std::uint32_t rid = next_rid_++;
    resources_.emplace(rid, std::move(resource));
    return rid;
  }

  // Null when the id is unknown or names a resource of another type.
  template <typename T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    const auto it = resources_.find(rid);
    if (it == resources_.end()) return nullptr;
    const auto* held = std::any_cast<std::shared_ptr<T>>(&it->second);
    return held ? *held : nullptr;
  }

  // Releases the shell's reference; false when the id is unknown.
  bool close(std::uint32_t rid);

  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_rid_ = 1;
  std::map<std::uint32_t, std::any> resources_;
};

}  // namespace sagewell::bridge
