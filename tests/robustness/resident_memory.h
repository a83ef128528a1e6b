#pragma once

// The resident memory of this process, for tests that check that memory
// stays bounded. Under the sanitizers the figure says little about the
// program's own memory (quarantine and shadow memory), so tests only report it.

#include <unistd.h>

#include <fstream>

namespace orlune::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool RESIDENT_MEMORY_IS_MEANINGFUL = false;
#else
inline constexpr bool RESIDENT_MEMORY_IS_MEANINGFUL = true;
#endif

// Resident set size in KiB, from /proc/self/statm.
inline long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long total_pages = 0, resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace orlune::testing
