// Background manners of an unattended run: a desktop indexer works behind someone's day,
// so it yields the processor and the disk to whatever they are doing.
//
// Thread-safety: call once at start-up, before other threads exist (the settings are
// inherited by the threads created afterwards).
#pragma once

namespace vexa {

// Moves the process to nice 10 (unless it is niced further already) and to the idle I/O
// class. Failures are ignored: the run works the same at any priority.
void LowerPriority();

}  // namespace vexa
