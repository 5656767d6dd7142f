#include "analysis/KvError.h"

// KvError is header-only; this unit gives the library its first object file.
