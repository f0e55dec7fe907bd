// The watch of "xvexai -watch PROFILE...": an incremental run of each profile, then the
// profiles' enabled folders are watched (inotify) and, whenever the changes that concern a
// profile have been quiet for about 2 s (at most 10 s under constant churn), a pass of
// that profile takes them up, writing its log, settings, list entry and report as any
// run. The changes are gathered per profile as a PassScope (change_gatherer.h), and the
// pass (IndexingRun::RunPass) looks at the affected folders alone and maintains the
// words it touched alone.
//
// Changes of the watch's own files (the indexes and their side files, the program's data,
// logs and profiles folders, its configuration file) and of names the profile's include
// masks do not take start nothing. A root that is missing, or goes away, is looked for
// every 30 s and taken up whole when it is back. Folders beyond the system's inotify
// limit are named once on the console and in the log of a profile owning them, with the
// sysctl that raises it, and taken up every kWatchFallbackMinutes minutes (the
// configuration value "Watch_fallback_minutes" changes that) by the profiles owning
// them. Folders added to a profile while it is watched are watched from the next start.
//
// The watch holds the lock of every index for its whole life, so a second watch or a
// "-run" of the same index reports that it is being updated instead of writing at the
// same time. A profile that cannot be loaded or locked is named on stderr and left out.
// SIGTERM, SIGINT and SIGHUP (unless ignored) end it at the next safe point: at once
// while it waits, and at the next file while a pass runs (the batch being added is
// rolled back, everything committed stays); the exit status is then 0.
#pragma once

#include "indexer/command_line.h"

namespace vexa {

inline constexpr int kWatchFallbackMinutes = 15;

// Runs the watch over options.profiles on the console until a stop signal; returns the
// exit status: 0 after a stop, 1 when no profile could be loaded and locked or inotify is
// unavailable, 2 when no profile is named. REQUIRES: InitPaths has run; no other thread
// runs yet (the stop signals are blocked in this one and read from a descriptor).
int RunWatch(CommandLineOptions& options);

}  // namespace vexa
