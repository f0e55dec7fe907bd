// Kill points: end the process abruptly at a chosen moment of its SQLite work, the way a
// kill -9, the OOM killer or a power cut would, or let the disk fill up from there, to
// test that every interruption leaves an index the next run completes.
//
// ArmKillPoint installs, for every connection opened afterwards in this process, a trace
// of the statements run and a file layer that counts the writes to database files. When
// the occurrence-th statement whose SQL contains `sql` starts, the process ends at once
// with _exit(kKilledStatus) — before that statement (writes 0) or just before its
// writes-th write to a database file. Nothing is flushed or rolled back: open journals stay
// behind as after a real kill. With kDiskFull the process goes on instead, and from then
// on every write that would make a file of SQLite's (database, journal, temporary) grow
// fails with SQLITE_FULL, as on a full disk; with kDiskFullDuring only until that
// statement ends (a step that needed room for a copy of its own, which it frees again).
// Meant for a forked child; never disarmed.
#pragma once

#include <string>

namespace vexa::test {

inline constexpr int kKilledStatus = 77;

struct KillPoint {
  enum class Action { kKill, kDiskFull, kDiskFullDuring };
  std::string sql;     // a part of the statement's text
  int occurrence = 1;  // which statement holding it (1 = the first)
  int writes = 0;      // kKill: 0 before the statement, n before its n-th database write
  Action action = Action::kKill;
};

void ArmKillPoint(const KillPoint& point);

}  // namespace vexa::test
