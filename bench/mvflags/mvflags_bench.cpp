// Times MVFLAGS option 1 (add AF flags A, B and C to every account, standard output to
// /dev/null) on boards of 10,000 and 200,000 accounts against its floor, a C program
// that makes the same in-place edit of the same bytes 1 MB at a time. The two run in
// interleaved rounds, each on its own copy of the user file; the ratio is taken per
// round. After the rounds the two user files must hold the same bytes.
// Goals: at most 1.25 times the floor at 200,000 accounts; peak memory the same at
// both sizes. With the board's history (every file MVFLAGS wrote is put on disk before
// its success text): at most 1.3 times the durable floor (the same edit, synced before
// close) for the edit, 2 times it for `morvane undo` of the edit.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/common/bench_support.h"
#include "bench/mvflags/user_file_generator.h"

namespace fs = std::filesystem;
using namespace morvane::bench;

int main(int argc, char** argv) try {
  const int rounds = RoundsFromArgs(argc, argv, 15);
  constexpr double kGoal = 1.25;
  const Scratch scratch("mvflags-bench");
  std::printf(
      "MVFLAGS option 1 (\"1ABC\" Enter \"Q\") against the C floor, %d interleaved rounds\n",
      rounds);
  PrintComparisonHeader("accounts", "floor");
  bool allMet = true;
  bool sameBytes = true;
  long smallPeak = 0;
  long largePeak = 0;
  for (const std::uint32_t accounts : {10000u, 200000u}) {
    const fs::path home = scratch.Path() / std::to_string(accounts);
    const fs::path userFile = MakeBoard(home, accounts);
    const fs::path floorFile = home / "FLOOR.DAT";
    fs::copy_file(userFile, floorFile);
    Comparison c;
    for (int r = 0; r < rounds; ++r) {
      const std::vector<std::string> mvflags = {MVFLAGS_EXE};
      const std::vector<std::string> env = {"MORVANE_DRIVE_C=" + home.string(),
                                            "MORVANE_NO_DELAY=1"};
      // Alternate which goes first, so neither always meets the other's dirty pages.
      if (r % 2 == 0) {
        const ChildRun f = RunChild({FLOOR_EXE, floorFile.string(), "ABC"}, home);
        c.Add(f, RunChild(mvflags, home, "1ABC\nQ", env));
      } else {
        const ChildRun p = RunChild(mvflags, home, "1ABC\nQ", env);
        c.Add(RunChild({FLOOR_EXE, floorFile.string(), "ABC"}, home), p);
      }
    }
    const bool same = SameBytes(userFile, floorFile);
    sameBytes = sameBytes && same;
    if (!PrintComparison(std::to_string(accounts), c, kGoal) && accounts == 200000u) allMet = false;
    if (accounts == 200000u) {
      // The rounds above change accounts only in the first (the flags are set after
      // it): with the board's history, each round starts from the accounts as made (a
      // copy, not timed), MVFLAGS against the floor, then morvane undo of its entry
      // against the same floor; the undo must give the accounts back byte for byte.
      // MVFLAGS puts every file it wrote on disk before its success text, so the floor
      // of these rows is the durable edit (mvflags_floor --sync: the same edit, then
      // fsync before close), and the goals are judged against it. For information the
      // ratios against the floor without its sync are printed too, and those against a
      // durable floor that also starts the writeback of every 8 MB as it goes, as
      // MVFLAGS's file service does (so that its sync waits for the last of them alone).
      const fs::path pristine = home / "PRISTINE.DAT";
      const fs::path history = home / "MVHIST";
      const fs::path syncedFile = home / "SYNCED.DAT";
      const fs::path earlyFile = home / "EARLY.DAT";
      MakeBoard(home / "fresh", accounts);
      fs::copy_file(home / "fresh" / "DATA" / "USERS.DAT", pristine);
      fs::remove_all(home / "fresh");
      Comparison edit, undo, editUnsynced, undoUnsynced, editEarly, undoEarly;
      const std::vector<std::string> env = {"MORVANE_DRIVE_C=" + home.string(),
                                            "MORVANE_NO_DELAY=1"};
      for (int r = 0; r < rounds; ++r) {
        fs::remove_all(history);
        for (const fs::path& p : {userFile, floorFile, syncedFile, earlyFile}) {
          fs::copy_file(pristine, p, fs::copy_options::overwrite_existing);
        }
        const ChildRun f = RunChild({FLOOR_EXE, floorFile.string(), "ABC"}, home);
        const ChildRun s = RunChild({FLOOR_EXE, "--sync", syncedFile.string(), "ABC"}, home);
        const ChildRun y = RunChild({FLOOR_EXE, "--sync-early", earlyFile.string(), "ABC"}, home);
        const ChildRun e = RunChild({MVFLAGS_EXE}, home, "1ABC\nQ", env);
        const ChildRun u = RunChild({MORVANE_EXE, "undo", "1"}, home, "", env);
        edit.Add(s, e);
        undo.Add(s, u);
        editUnsynced.Add(f, e);
        undoUnsynced.Add(f, u);
        editEarly.Add(y, e);
        undoEarly.Add(y, u);
        if (!SameBytes(syncedFile, floorFile) || !SameBytes(earlyFile, floorFile)) {
          std::printf("  a synced floor's user file differs from the floor's\n");
          sameBytes = false;
        }
        if (!SameBytes(userFile, pristine)) {
          std::printf("  morvane undo did not give the accounts back\n");
          sameBytes = false;
        }
      }
      std::printf(
          "with the board's history, against the durable floor (fsync before close, as "
          "MVFLAGS must; goals 1.3 and 2 times it):\n");
      PrintComparison("200000 MVFLAGS", edit, 1.3);
      PrintComparison("200000 undo", undo, 2.0);
      const auto inform = [](const char* floor, const Comparison& e, const Comparison& u) {
        const Spread er = SpreadOf(e.Ratios());
        const Spread ur = SpreadOf(u.Ratios());
        std::printf(
            "  for information, against %s (%.1f ms): MVFLAGS %.2f [%.2f-%.2f], undo %.2f "
            "[%.2f-%.2f] times it\n",
            floor, SpreadOf(e.floorSeconds).median * 1e3, er.median, er.low, er.high, ur.median,
            ur.low, ur.high);
      };
      inform("the floor without its sync", editUnsynced, undoUnsynced);
      inform("the durable floor starting its writeback as it goes", editEarly, undoEarly);
    }
    (accounts == 10000u ? smallPeak : largePeak) = c.programPeakKb;
    if (!same) std::printf("  user file differs from the floor's\n");
    fs::remove_all(home);
  }
  const bool flat = largePeak <= smallPeak + smallPeak / 10;
  std::printf("goal at 200,000 accounts: %s; output bytes: %s; peak memory %s (%ld KB, %ld KB)\n",
              allMet ? "met" : "missed", sameBytes ? "the same as the floor's" : "DIFFERENT",
              flat ? "flat" : "GROWS", smallPeak, largePeak);
  return sameBytes ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "mvflags_bench: %s\n", e.what());
  return 1;
}
