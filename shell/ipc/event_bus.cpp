/*
 * Keeps one list of listeners per event name, in the order they were added. Every listener gets an
 * id from a single counter shared by all events. Ids start at 0 and are never reused, even after
 * clear(), which empties the lists but leaves next_id_.
 */
#include "shell/ipc/event_bus.hpp"

#include <algorithm>

namespace shell {

std::int64_t EventBus::listen(const std::string& event, std::int64_t handler) {
  auto id = next_id_++;
  listeners_[event].push_back({id, handler});
  return id;
}

// Removes every listener carrying the id under this event only. An unknown event, or an id that is
// not found, gives false.
bool EventBus::unlisten(const std::string& event, std::int64_t event_id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return false;
  auto& list = it->second;
  auto gone = std::remove_if(list.begin(), list.end(),
                             [&](const EventListener& l) { return l.event_id == event_id; });
  bool removed = gone != list.end();
  list.erase(gone, list.end());
  return removed;
}

// Returns a copy, so a caller can iterate over it while listeners are added or removed.
std::vector<EventListener> EventBus::listeners(const std::string& event) const {
  auto it = listeners_.find(event);
  return it == listeners_.end() ? std::vector<EventListener>{} : it->second;
}

}  // namespace shell
