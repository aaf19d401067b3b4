// How much memory the preview program may take: a page (its storage, its textures) fills the
// preview program's processes, never the program's own; past a bound, the program ends them.
#pragma once

#include <sys/types.h>

namespace framework {

// What the preview's processes may hold together, in KiB: half of the memory this program may
// use, which is the least of the machine's memory, the limit of the memory control group it
// runs in (and of each group above) and the resident-set limit it was started with
// (`ulimit -m`, which Linux itself doesn't enforce). The other half stays the desktop's.
long PreviewMemoryBoundKb();

// The memory of its own that `root` and all its descendants hold, in KiB: their resident
// anonymous and shared pages, the shared ones counted in each process that maps them.
long ProcessTreeMemoryKb(pid_t root);

}  // namespace framework
