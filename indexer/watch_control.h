// Starting and stopping the watch of a profile from the profile manager.
//
// A watch is an `xvexai -watch NAME` process of its own, detached from the window (its
// own session, no terminal, output discarded: it writes the profile's log), so it keeps
// running when the manager closes. Whether a profile is watched, and by which process,
// is read from its index's lock (IndexLock::HeldBy).
//
// Thread-safety: any thread.
#pragma once

#include <sys/types.h>

#include <string>

namespace vexa {

// Starts `program` -watch `profile` in the background. Throws std::runtime_error with
// the system's reason when the program cannot be started.
void StartWatch(const std::string& program, const std::string& profile);

// Asks the watch `pid` to end (TERM): it stops at its next safe point. False when no such
// process can be signalled.
bool StopWatch(pid_t pid);

}  // namespace vexa
