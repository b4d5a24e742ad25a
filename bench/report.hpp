// The one summary line every benchmark prints per figure, which bench/run.sh gathers into its
// table: the figure, the reference taken in the same run, and figure / reference.
#pragma once

#include <cstdio>

namespace velmora::bench {

inline void report(const char* figure, double value, const char* unit, const char* reference,
                   double reference_value) {
  std::printf("RESULT %s | %.3g %s | %s | %.3g %s | %.2f\n", figure, value, unit, reference,
              reference_value, unit, reference_value != 0 ? value / reference_value : 0.0);
  std::fflush(stdout);
}

// A figure with no reference of its own in the run.
inline void report(const char* figure, double value, const char* unit) {
  std::printf("RESULT %s | %.3g %s | — | — | —\n", figure, value, unit);
  std::fflush(stdout);
}

}  // namespace velmora::bench
