// Page listeners of named events ("deep-link://new-url" and the page's own).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace shell {

struct EventListener {
  std::int64_t event_id;
  std::int64_t handler;  // the page callback id
};

class EventBus {
 public:
  std::int64_t listen(const std::string& event, std::int64_t handler);
  bool unlisten(const std::string& event, std::int64_t event_id);
  std::vector<EventListener> listeners(const std::string& event) const;
  void clear() { listeners_.clear(); }

 private:
  std::int64_t next_id_ = 0;
  std::map<std::string, std::vector<EventListener>> listeners_;
};

}  // namespace shell
