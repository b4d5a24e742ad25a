// What this build runs on: the architecture as the OS plugin reports it, and as release
// manifests name it.
#pragma once

namespace shell {

inline constexpr const char* kTargetOs = "linux";

#if defined(__x86_64__)
inline constexpr const char* kTargetArch = "x86_64";
inline constexpr const char* kReleaseArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr const char* kTargetArch = "aarch64";
inline constexpr const char* kReleaseArch = "aarch64";
#elif defined(__arm__)
inline constexpr const char* kTargetArch = "arm";
inline constexpr const char* kReleaseArch = "armv7";
#elif defined(__i386__)
inline constexpr const char* kTargetArch = "x86";
inline constexpr const char* kReleaseArch = "i686";
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr const char* kTargetArch = "riscv64";
inline constexpr const char* kReleaseArch = "riscv64";
#else
#error "unknown target architecture"
#endif

}  // namespace shell
