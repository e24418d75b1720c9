#pragma once

#include <sched.h>

// Restricts this test process to the first `count` processors it may use.
// The engine sizes its thread pool from the processors it may use, and tiny
// test models run side by side with other tests gain nothing from more: busy
// threads would only starve each other.
inline bool limitProcessors(int count) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  return sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}
