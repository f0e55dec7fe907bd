// Kill points: end the process abruptly at a chosen moment of its SQLite work, the way a
// kill -9, the OOM killer or a power cut would, to test that every interruption leaves an
// index the next run completes.
//
// ArmKillPoint installs, for every connection opened afterwards in this process, a trace
// of the statements run and a file layer that counts the writes to database files. When
// the occurrence-th statement whose SQL contains `sql` starts, the process ends at once
// with _exit(kKilledStatus) — before that statement (writes 0) or just before its
// writes-th write to a database file. Nothing is flushed or rolled back: open journals stay
// behind as after a real kill. Meant for a forked child; never disarmed.
#pragma once

#include <string>

namespace vexa::test {

inline constexpr int kKilledStatus = 77;

struct KillPoint {
  std::string sql;     // a part of the statement's text
  int occurrence = 1;  // which statement holding it (1 = the first)
  int writes = 0;      // 0: before the statement; n: before its n-th database write
};

void ArmKillPoint(const KillPoint& point);

}  // namespace vexa::test
