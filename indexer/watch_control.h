// Starting and stopping the watch of a profile from the profile manager.
//
// A watch is an `xvexai -watch NAME` process of its own, detached from the window (its
// own session, no terminal, its standard output discarded: it writes the profile's log),
// so it keeps running when the manager closes. Whether a profile is watched, and by which
// process, is read from its index's lock (IndexLock::HeldBy).
//
// Thread-safety: any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace vexa {

// Starts `program` -watch `profile` in the background and waits, up to `patience`, until
// it holds the lock of the profile's index `ifile`; returns its process. Throws
// std::runtime_error with the watch's own words (what it wrote on stderr: the profile is
// not found, the index is being updated by another run...) when it ends before that, and
// with the system's reason when the program cannot be started. A watch still starting
// after `patience` counts as started.
pid_t StartWatch(const std::string& program, const std::string& profile, const std::string& ifile,
                 std::chrono::milliseconds patience = std::chrono::seconds(2));

// Asks the watch `pid` to end (TERM): it stops at its next safe point. False when no such
// process can be signalled.
bool StopWatch(pid_t pid);

}  // namespace vexa
