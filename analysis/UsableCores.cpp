/*
 * Counts the CPUs in the calling thread's affinity mask, else asks the standard library.
 */
#include "analysis/UsableCores.h"

#include <thread>

#include <sched.h>

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int count = 0;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        count = CPU_COUNT(&set);
    if (count <= 0)
        count = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency() may itself return 0.
    return count > 0 ? count : 1;
}
