#pragma once
// This process's resident memory as Linux reports it, for the updater's memory budgets.
#include <cstdlib>
#include <fstream>
#include <string>

namespace velquor::bench {

// A "VmRSS:" or "VmHWM:" figure of /proc/self/status, in KiB (-1 when absent).
inline long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  }
  return -1;
}

// Resets the peak-resident mark (VmHWM) to the current resident size.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace velquor::bench
