#ifndef BENCH_PROCESSSTATUS_H
#define BENCH_PROCESSSTATUS_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A memory figure of this process from /proc/self/status in kilobytes
// (key "VmHWM:" for the peak resident size, "VmRSS:" for the current one);
// 0 when it cannot be read.
inline long StatusKilobytes(const char* key)
{
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr)
    return 0;
  char line[256];
  long kb = 0;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, key, n) == 0)
      kb = std::atol(line + n + 1);
  std::fclose(f);
  return kb;
}

#endif
