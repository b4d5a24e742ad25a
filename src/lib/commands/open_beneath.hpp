// Opening a file by a path inside a folder already held open, so the path cannot be led out of
// it: a link or a folder swapped in by another process after the path was checked is refused
// instead of followed.
#pragma once

#include <filesystem>

namespace velmora {

enum class BeneathWay {
  kBest,  // openat2 with RESOLVE_BENEATH where the kernel offers it, else the walk
  kWalk,  // one component at a time, each opened without following a link
};

// `relative` (no ".." component, no root) opened beneath `folder_fd` with `flags`; no symbolic
// link is followed anywhere on the way. A descriptor, or -errno: -ELOOP or -EXDEV when the way
// meets a link or would leave the folder.
int open_beneath(int folder_fd, const std::filesystem::path& relative, int flags,
                 BeneathWay way = BeneathWay::kBest);

}  // namespace velmora
