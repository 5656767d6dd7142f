#pragma once

// How many cores this process may run on (its affinity, so `taskset` counts),
// at least 1; the hardware's count where the affinity cannot be read.
int usableCores();
