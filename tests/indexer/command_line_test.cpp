/*
 * Tests the command-line parser: which option words set which flags, and how other arguments
 * become profile paths. Flags turns the parsed booleans into a letter string, so each case checks
 * in one line. The profile tests run with a temporary home as the current directory, which holds
 * here.indp, so a name that is found there resolves locally and any other falls back to the "/P"
 * folder.
 */
#include "indexer/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_home.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

// Letters come out in this fixed order whatever the argument order, so "-full -run" gives "rf".
std::string Flags(const CommandLineOptions& o) {
  std::string s;
  for (auto [on, letter] : {std::pair{o.optRun, 'r'},
                            {o.optFull, 'f'},
                            {o.optWait, 'w'},
                            {o.optUnv, 'u'},
                            {o.optMin, 'm'},
                            {o.optNew, 'n'},
                            {o.optNormal, 'N'},
                            {o.optWatch, 'W'},
                            {o.optHelp, 'h'},
                            {o.optVersion, 'v'}})
    if (on) s += letter;
  return s;
}

TEST(ParseCommandLine, Options) {
  const struct {
    std::vector<std::string> arguments;
    const char* flags;
  } cases[] = {
      {{}, ""},
      {{"-run", "-full", "-wait", "-unv", "-min", "-new"}, "rfwumn"},
      {{"-FULL"}, "f"},
      {{"-run", "-Normal"}, "rN"},
      {{"-WATCH"}, "W"},
      {{"-Run", "-fUlL"}, "rf"},
      {{"--full", "-fullx", "-f", "-", "/full"}, ""},  // "/full" is a profile name
      {{"--help"}, "h"},
      {{"--VERSION"}, "v"},
      {{"-help", "-version"}, ""},
  };
  for (const auto& c : cases) {
    // "/P" is the profiles folder, which is why profile expectations below begin with it.
    const CommandLineOptions o = ParseCommandLine(c.arguments, "/P");
    EXPECT_EQ(Flags(o), c.flags) << ::testing::PrintToString(c.arguments);
  }
}

class ProfileArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // Relative profile names now resolve against the temporary home. TearDown restores the old
    // directory so other tests see the usual one.
    fs::current_path(home_.Path());
    test::WriteFile(home_ / "here.indp", "");
  }
  void TearDown() override { fs::current_path(old_); }

  test::TempHome home_;
  fs::path old_;
};

TEST_F(ProfileArguments, ResolveAgainstCurrentAndProfilesFolder) {
  const struct {
    std::string argument;
    std::string resolved;
  } cases[] = {
      {"docs", "/P/docs.indp"},  // no such file here
      {"here", "here.indp"},     // the current directory has it
      {"here.indp", "here.indp"},
      {"\"My Docs\"", "/P/My Docs.indp"},             // quotes removed, spaces kept
      {"\"/data/my dir/p\"", "/data/my dir/p.indp"},  // folder part: stays, even if missing
      {"sub/none", "sub/none.indp"},
      {"C:none", "C:none.indp"},
      {"p.v2", "/P/p.v2"},  // any extension counts, nothing appended
      {"dir.x/p", "dir.x/p.indp"},
  };
  for (const auto& c : cases) {
    const CommandLineOptions o = ParseCommandLine({c.argument}, "/P");
    ASSERT_EQ(o.profiles.size(), 1u) << c.argument;
    EXPECT_EQ(o.profiles[0], c.resolved) << c.argument;
  }
}

TEST_F(ProfileArguments, OrderDuplicatesAndEmptyArguments) {
  // Per the expectation, the empty and quoted-empty arguments add no profile, and "-x" is neither
  // flag nor profile. The repeated "b" is kept in place.
  const CommandLineOptions o = ParseCommandLine({"b", "", "-run", "\"\"", "a", "b", "-x"}, "/P");
  EXPECT_EQ(o.profiles, (std::vector<std::string>{"/P/b.indp", "/P/a.indp", "/P/b.indp"}));
  EXPECT_TRUE(o.optRun);
}

}  // namespace
}  // namespace vexa
