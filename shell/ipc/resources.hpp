// Objects the page holds by resource id (updates, connections); "resources|close" frees one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>

namespace shell {

class ResourceTable {
 public:
  template <typename T>
  std::uint32_t add(std::shared_ptr<T> resource) {
    std::lock_guard lock(mutex_);
    auto rid = next_++;
    items_.emplace(rid, Item{std::type_index(typeid(T)), std::move(resource)});
    return rid;
  }
  // Null for an unknown id or one that holds another kind of object.
  template <typename T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    if (it == items_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(it->second.value);
  }
  bool close(std::uint32_t rid);

 private:
  struct Item {
    std::type_index type;
    std::shared_ptr<void> value;
  };
  mutable std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, Item> items_;
};

}  // namespace shell
