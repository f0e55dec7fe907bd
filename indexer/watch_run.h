// The watch of "xvexai -watch PROFILE...": an incremental run of each profile, then the
// profiles' enabled folders are watched (inotify) and, whenever a tree has been quiet
// for about 2 s after changes (at most 10 s under constant churn), each profile with a
// changed folder runs again, writing its log, settings, list entry and report as any run.
//
// The watch holds the lock of every index for its whole life, so a second watch or a
// "-run" of the same index reports that it is being updated instead of writing at the
// same time. Folders beyond the system's inotify limit are named once on the console
// with the sysctl that raises it, and their profiles run every 15 minutes instead.
// SIGTERM, SIGINT and SIGHUP end it at the next safe point of a run (the batch being
// added is rolled back, everything committed stays), with exit status 0.
#pragma once

#include "indexer/command_line.h"

namespace vexa {

// Runs the watch over options.profiles on the console until a stop signal; returns the
// exit status: 0 after a stop, 1 when a profile could not be loaded or locked, or
// inotify is unavailable. REQUIRES: InitPaths has run.
int RunWatch(CommandLineOptions& options);

}  // namespace vexa
