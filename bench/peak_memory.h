#pragma once
// The process's peak resident memory so far, for the benchmarks that report memory.

#include <sys/resource.h>

inline double PeakMiB()
{
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return double(U.ru_maxrss) / 1024.0;
}
