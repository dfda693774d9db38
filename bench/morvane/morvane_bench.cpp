// Times morvane show --json and load on user files of 10,000 and 100,000 accounts
// against a plain Python decoder doing the same work (morvane_decoder.py, standard
// library only) and against the floor (morvane_floor.c: the same document straight from
// the bytes in C, and for load the same bytes from show's form of the document, written
// beside the file, made durable and renamed over it as load does). Both yardsticks
// walk the user record's field table that this program writes for them (LAYOUT), so
// neither knows a record of its own. Every document must hold the same bytes as
// morvane's, every load give the file back byte for byte. Peak memory of show,
// show --json, load and check at both sizes, checked.
// Each size twice: the generator's accounts (tables varied) and accounts as SETUP and
// R2M make them (every entry of the three tables of 450 flags set, the longest "set"
// arrays). Goals at 100,000 accounts, for both: show --json and load at least 20 times
// faster than the Python decoder and at most 3 times the floor; each command's peak
// memory at most 1.2 times its peak at 10,000 accounts.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/mvflags/user_file_generator.h"
#include "board/record_json.h"
#include "host/console/cp437.h"
#include "records/user.h"

namespace fs = std::filesystem;
using namespace morvane::bench;
using morvane::records::FieldType;

namespace {

// The field table as words: one node a kind (see morvane_floor.c), the code page first.
void WriteKind(std::ofstream& out, const morvane::records::Kind& kind,
               std::span<const std::string_view> names) {
  switch (kind.type) {
    case FieldType::kByte:
      out << "b " << kind.size << "\n";
      return;
    case FieldType::kChar:
      out << "c " << kind.size << "\n";
      return;
    case FieldType::kBool:
      out << "o " << kind.size << "\n";
      return;
    case FieldType::kInt16:
      out << "i " << kind.size << "\n";
      return;
    case FieldType::kWord16:
      out << "w " << kind.size << "\n";
      return;
    case FieldType::kInt32:
      out << "l " << kind.size << "\n";
      return;
    case FieldType::kText:
      out << "t " << kind.size << " " << kind.count << "\n";
      return;
    case FieldType::kLetters:
      out << "L " << kind.size << "\n";
      return;
    case FieldType::kOptions:
      out << "O " << kind.size << " " << kind.count << "\n";
      return;
    case FieldType::kSpare:
      out << "s " << kind.size << "\n";
      return;
    case FieldType::kArray:
      out << "a " << kind.size << " " << kind.count << " " << names.size();
      for (std::string_view n : names) out << " " << n;
      out << "\n";
      WriteKind(out, *kind.element, {});
      return;
    case FieldType::kRecord:
      out << "r " << kind.size << " " << kind.layout->fields.size() << "\n";
      for (const auto& f : kind.layout->fields) {
        out << "F " << f.name << " " << f.offset << "\n";
        WriteKind(out, *f.kind, f.entryNames);
      }
      return;
  }
}

void WriteLayout(const fs::path& file) {
  std::ofstream out(file);
  for (unsigned b = 0; b < 256; ++b) {
    const std::string glyph = morvane::host::Cp437TextToUtf8(std::string(1, static_cast<char>(b)));
    out << "G ";
    for (const char c : glyph) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out << hex;
    }
    out << "\n";
  }
  WriteKind(out, morvane::records::KindOf<morvane::records::UserRecord>::value, {});
}

// Notes a comparison that fails, so that the figures are not taken on trust.
bool Same(const fs::path& a, const fs::path& b, const char* what) {
  const bool same = SameBytes(a, b);
  if (!same) {
    std::ifstream ia(a, std::ios::binary);
    std::ifstream ib(b, std::ios::binary);
    const std::string ta((std::istreambuf_iterator<char>(ia)), std::istreambuf_iterator<char>());
    const std::string tb((std::istreambuf_iterator<char>(ib)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    while (at < ta.size() && at < tb.size() && ta[at] == tb[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    std::fprintf(stderr, "morvane_bench: %s differs at byte %zu:\n  [%s]\n  [%s]\n", what, at,
                 ta.substr(from, 80).c_str(), tb.substr(from, 80).c_str());
  }
  return same;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The accounts as SETUP makes the sysop's and R2M converts every one: each of the three
// tables of 450 flags all set, which makes the longest "set" arrays of show --json.
void SetTablesAsTheProgramsDo(const fs::path& users) {
  using morvane::records::UserRecord;
  std::ifstream in(users, std::ios::binary);
  std::vector<UserRecord> records;
  UserRecord record{};
  while (in.read(reinterpret_cast<char*>(&record), sizeof record)) records.push_back(record);
  in.close();
  for (UserRecord& r : records) {
    for (auto* table : {&r.FlagTable1, &r.FlagTable2, &r.FlagTable3}) {
      for (auto& flag : *table) flag.Set(true);
    }
  }
  std::ofstream out(users, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(records.data()),
            static_cast<std::streamsize>(records.size() * sizeof(UserRecord)));
  if (!out) throw std::runtime_error("cannot write " + users.string());
}

// A command through the shell, its standard output to `output`.
ChildRun Shell(const std::string& command, const fs::path& output, const fs::path& cwd,
               const std::vector<std::string>& env = {}) {
  return RunChild({"sh", "-c", command + " > " + Quote(output)}, cwd, {}, env);
}

struct Timing {
  std::vector<double> seconds;
  long peakKb = 0;
  void Add(const ChildRun& run) {
    seconds.push_back(run.seconds);
    peakKb = std::max(peakKb, run.maxRssKb);
  }
  double Median() const { return SpreadOf(seconds).median; }
};

}  // namespace

int main(int argc, char** argv) try {
  const int rounds = RoundsFromArgs(argc, argv, 5);
  const Scratch scratch("morvane-bench");
  // MORVANE_BENCH_ACCOUNTS=1000 runs one small size, to try the yardsticks out.
  std::vector<std::uint32_t> sizes = {10000u, 100000u};
  if (const char* only = std::getenv("MORVANE_BENCH_ACCOUNTS")) {
    sizes = {static_cast<std::uint32_t>(std::strtoul(only, nullptr, 10))};
  }
  const fs::path layout = scratch.Path() / "LAYOUT";
  WriteLayout(layout);
  const std::string python = "python3 " + Quote(MORVANE_DECODER);
  // The decoder's load takes seconds and its show most of a minute: three rounds of the
  // load, one of the show.
  constexpr int kPythonLoadRounds = 3;
  std::printf(
      "morvane on user files: median of %d rounds (the Python decoder: %d of load, 1 of show)\n",
      rounds, kPythonLoadRounds);
  std::printf(
      "rows marked S: accounts as SETUP and R2M make them (every entry of the three tables of\n"
      "450 flags set); the others: the generator's accounts, tables varied\n");
  std::printf("%-14s %8s %10s %10s %10s %8s %8s %9s\n", "run", "accounts", "morvane ms", "floor ms",
              "python ms", "/floor", "python/", "peak KB");
  bool same = true;
  bool speedMet = true;
  std::map<std::string, long> peaks10;
  std::map<std::string, long> peaks100;
  bool memoryMet = true;
  // Accounts of varied tables (the generator's), and accounts as the programs make them.
  struct Run {
    std::uint32_t accounts;
    bool realistic;
  };
  std::vector<Run> runs;
  for (const bool realistic : {false, true}) {
    for (const std::uint32_t accounts : sizes) runs.push_back({accounts, realistic});
  }
  for (const Run& run : runs) {
    // Named copies: a lambda below may not capture a structured binding (C++20 before
    // clang 16).
    const std::uint32_t accounts = run.accounts;
    const bool realistic = run.realistic;
    const fs::path home =
        scratch.Path() / (std::to_string(accounts) + (realistic ? "-setup" : "-varied"));
    const fs::path users = MakeBoard(home, accounts);
    if (realistic) SetTablesAsTheProgramsDo(users);
    const fs::path kept = home / "USERS.KEPT";
    fs::copy_file(users, kept);
    const fs::path document = home / "users.json";
    const fs::path null = "/dev/null";
    const std::string morvane = Quote(MORVANE_EXE);

    // The same document from all three, the same file back from both loads.
    Shell(morvane + " show --json " + Quote(users), document, home);
    Shell(Quote(FLOOR_EXE) + " " + Quote(layout) + " " + Quote(users), home / "floor.json", home);
    same = Same(document, home / "floor.json", "the floor's document") && same;
    if (same) fs::remove(home / "floor.json");

    const std::string floorLoad = Quote(FLOOR_EXE) + " --load " + Quote(layout) + " " +
                                  Quote(document) + " " + Quote(home / "floor.dat");
    Timing show, json, floor, load, loadFloor, check, pyShow, pyLoad;
    for (int r = 0; r < rounds; ++r) {
      const bool floorFirst = r % 2 == 0;
      if (floorFirst)
        floor.Add(Shell(Quote(FLOOR_EXE) + " " + Quote(layout) + " " + Quote(users), null, home));
      json.Add(Shell(morvane + " show --json " + Quote(users), null, home));
      if (!floorFirst)
        floor.Add(Shell(Quote(FLOOR_EXE) + " " + Quote(layout) + " " + Quote(users), null, home));
      if (floorFirst) loadFloor.Add(Shell(floorLoad, null, home));
      load.Add(Shell(morvane + " load " + Quote(document) + " " + Quote(users), null, home));
      if (!floorFirst) loadFloor.Add(Shell(floorLoad, null, home));
      same = Same(kept, users, "the user file after load") && same;
      same = Same(kept, home / "floor.dat", "the floor's load") && same;
      show.Add(Shell(morvane + " show " + Quote(users), null, home));
      check.Add(Shell(morvane + " check " + Quote(home) + "; true", null, home,
                      {"MORVANE_DRIVE_C=" + home.string()}));
    }
    pyShow.Add(
        Shell(python + " show " + Quote(layout) + " " + Quote(users), home / "python.json", home));
    same = Same(document, home / "python.json", "the Python decoder's document") && same;
    for (int r = 0; r < kPythonLoadRounds; ++r) {
      pyLoad.Add(RunChild({"python3", MORVANE_DECODER, "load", layout.string(), document.string(),
                           (home / "python.dat").string()},
                          home));
      same = Same(kept, home / "python.dat", "the Python decoder's load") && same;
    }

    const auto row = [&](const char* command, const Timing& t, const Timing* f, const Timing* py) {
      const std::string label = std::string(command) + (realistic ? " S" : "");
      const char* what = label.c_str();
      const double ms = t.Median() * 1000;
      std::printf("%-14s %8u %10.0f ", what, accounts, ms);
      if (f) {
        std::printf("%10.0f ", f->Median() * 1000);
      } else {
        std::printf("%10s ", "-");
      }
      if (py) {
        std::printf("%10.0f ", py->Median() * 1000);
      } else {
        std::printf("%10s ", "-");
      }
      if (f) {
        std::printf("%8.2f ", t.Median() / f->Median());
      } else {
        std::printf("%8s ", "-");
      }
      if (py) {
        std::printf("%8.1f ", py->Median() / t.Median());
      } else {
        std::printf("%8s ", "-");
      }
      std::printf("%9ld\n", t.peakKb);
      if (accounts == 100000) {
        if (f && t.Median() > 3 * f->Median()) speedMet = false;
        if (py && py->Median() < 20 * t.Median()) speedMet = false;
        // Against the run at 10,000 accounts, when there was one.
        if (const auto at10 = peaks10.find(what); at10 != peaks10.end()) {
          memoryMet = memoryMet && t.peakKb * 10 <= at10->second * 12;
        }
        peaks100[what] = t.peakKb;
      } else {
        peaks10[what] = t.peakKb;
      }
    };
    row("show --json", json, &floor, &pyShow);
    row("load", load, &loadFloor, &pyLoad);
    row("show", show, nullptr, nullptr);
    row("check", check, nullptr, nullptr);
    std::printf("%-14s %8u %10s %10.0f %10s %8s %8s %9ld\n",
                realistic ? "(floor show) S" : "(floor show)", accounts, "-", floor.Median() * 1000,
                "-", "-", "-", floor.peakKb);
    std::printf("%-14s %8u %10s %10.0f %10s %8s %8s %9ld\n",
                realistic ? "(floor load) S" : "(floor load)", accounts, "-",
                loadFloor.Median() * 1000, "-", "-", "-", loadFloor.peakKb);
    fs::remove(home / "floor.dat");
  }
  std::printf(
      "speed goals (100,000 accounts: 20 times the Python decoder, 3 times the floor): %s\n",
      peaks100.empty() ? "not measured (no run of 100,000)"
      : speedMet       ? "met"
                       : "missed");
  for (const auto& [what, peak] : peaks100) {
    if (!peaks10.contains(what)) continue;
    std::printf("memory of %-12s %6ld KB at 10,000, %6ld KB at 100,000: %.2f times\n", what.c_str(),
                peaks10[what], peak,
                static_cast<double>(peak) / static_cast<double>(peaks10[what]));
  }
  std::printf("memory goal (peak at 100,000 at most 1.2 times the peak at 10,000): %s\n",
              peaks100.empty() || peaks10.empty() ? "not measured (one size)"
              : memoryMet                         ? "met"
                                                  : "missed");
  std::printf("documents and files: %s\n", same ? "the same bytes" : "DIFFERENT");
  return same ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "morvane_bench: %s\n", e.what());
  return 1;
}
