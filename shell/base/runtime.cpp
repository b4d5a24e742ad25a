/*
 * Starts both pools, letting workers grow to 256 threads and the blocking pool to 512.
 */
#include "shell/base/runtime.hpp"

namespace shell {

AsyncRuntime::AsyncRuntime(std::size_t workers, std::size_t blocking_threads)
    : workers_(workers, 256, "velmora-worker"), blocking_(blocking_threads, 512, "velmora-block") {}

}  // namespace shell
