/*
 * Pins down how a list of arguments is decided and how the help, version and refusal texts are
 * worded. The decision tests run tables of argument lists through DecideOptions, first with no
 * options of the program's own, then with kOptions. The text tests build constant ProgramInfo
 * values and compare one-line results whole, longer ones by their start, their end or a part. Only
 * constants are shared, so the tests need no order.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "testsupport/table_cases.h"

namespace morvane::host {
namespace {

// Matching is exact and goes left to right: "--HELP", "--hel" and "--help=x" are refused, and in
// {"/INIT", "--init", "--help"} the refusal of "--init" comes before "--help" can count. A bare
// "--" is refused too, not taken as an end-of-options mark.
TEST(DecideOptionsTest, FirstDoubleDashArgumentDecidesAndDosArgumentsRun) {
  // Each case: the arguments; what they decide and the option refused.
  const testsupport::TestCase<std::vector<std::string>, std::pair<OptionAction, std::string>>
      cases[] = {
          {{}, {OptionAction::kRun, ""}},
          {{"?"}, {OptionAction::kRun, ""}},
          {{"/?"}, {OptionAction::kRun, ""}},
          {{"/EXPORT", "10"}, {OptionAction::kRun, ""}},
          {{"/INIT"}, {OptionAction::kRun, ""}},
          {{"-h"}, {OptionAction::kRun, ""}},  // one dash is a DOS-style parameter
          {{"--help"}, {OptionAction::kHelp, ""}},
          {{"/EXPORT", "--help"}, {OptionAction::kHelp, ""}},
          {{"--version"}, {OptionAction::kVersion, ""}},
          {{"--version", "--help"}, {OptionAction::kVersion, ""}},
          {{"--HELP"}, {OptionAction::kRefuse, "--HELP"}},
          {{"--help=x"}, {OptionAction::kRefuse, "--help=x"}},
          {{"--hel"}, {OptionAction::kRefuse, "--hel"}},
          {{"--"}, {OptionAction::kRefuse, "--"}},
          {{"/INIT", "--init", "--help"}, {OptionAction::kRefuse, "--init"}},
      };
  testsupport::ForEachCase(cases, [](const std::vector<std::string>& args, const auto& expected) {
    const OptionDecision d = DecideOptions(args);
    EXPECT_EQ(d.action, expected.first);
    EXPECT_EQ(d.option, expected.second);
  });
}

// Each line of the synopsis is one form, so this one has two. The members left out keep their
// defaults: no own options, and no form required.
constexpr ProgramInfo kWithForms{
    .name = "MVSTR",
    .banner = "Banner v1",
    .synopsis = "[/INIT]\n/EXPORT number",
    .about = "About text.\n",
    .settings = "  MORVANE_X  a setting of its own\n",
    .manual = "man MVSTR",
};
// The empty synopsis covers a program that has no forms to list.
constexpr ProgramInfo kWithout{
    .name = "SETUP", .banner = "B", .synopsis = "", .about = "", .settings = "", .manual = "m"};

TEST(HelpTextTest, UsageFormsAboutSettingsAndManual) {
  const std::string help = HelpText(kWithForms);
  // rfind with position 0 can match only at the very start, so this is a prefix check. The seven
  // spaces line later forms up under the name after "Usage: ".
  EXPECT_EQ(help.rfind("Usage: MVSTR [/INIT]\n       MVSTR /EXPORT number\n"
                       "       MVSTR --help | --version\n\nAbout text.\n",
                       0),
            0u)
      << help;
  // No field of kWithForms holds this text, so HelpText has to supply the drive mapping example
  // itself.
  EXPECT_NE(help.find("MORVANE_DRIVE_C=/srv/dos"), std::string::npos) << help;
  EXPECT_NE(help.find("  MORVANE_X  a setting of its own\n"), std::string::npos) << help;
  EXPECT_TRUE(help.ends_with("\n\nManual: man MVSTR\n")) << help;
  EXPECT_EQ(HelpText(kWithout).rfind("Usage: SETUP\n       SETUP --help | --version\n", 0), 0u);
}

TEST(HelpTextTest, VersionNamesTheSuiteAndTheBanner) {
  const std::string version = VersionText(kWithForms);
  // The version macro is joined to the literals around it, so it must expand to a string literal.
  EXPECT_EQ(version.rfind("MVSTR (Morvane maintenance suite) " MORVANE_SUITE_VERSION "\n"
                          "Banner: Banner v1\n",
                          0),
            0u)
      << version;
  // A tool with no DOS banner (morvane) gets no banner line.
  constexpr ProgramInfo kTool{
      .name = "morvane", .banner = "", .synopsis = "", .about = "", .settings = "", .manual = ""};
  EXPECT_EQ(
      VersionText(kTool).rfind(
          "morvane (Morvane maintenance suite) " MORVANE_SUITE_VERSION "\nCopyright (C) 2026 ", 0),
      0u)
      << VersionText(kTool);
}

TEST(HelpTextTest, RefusalIsOneLineWithTheOptionAndEveryForm) {
  // The line break between forms becomes " | ", and "[/INIT]" loses its own brackets because one
  // pair now encloses the whole list.
  EXPECT_EQ(RefusalLine(kWithForms, "--bogus"),
            "MVSTR: unknown option '--bogus'; usage: MVSTR [/INIT | /EXPORT number | --help | "
            "--version]");
  EXPECT_EQ(RefusalLine(kWithout, "--x"),
            "SETUP: unknown option '--x'; usage: SETUP [--help | --version]");
  // A tool that must be given one of its forms shows them without brackets.
  constexpr ProgramInfo kCommands{.name = "morvane",
                                  .banner = "",
                                  .synopsis = "show|load ...",
                                  .about = "",
                                  .settings = "",
                                  .manual = "",
                                  .formRequired = true};
  EXPECT_EQ(UsageLine(kCommands, "no command given"),
            "morvane: no command given; usage: morvane show|load ... | --help | --version");
}

// At namespace scope the array has static storage, which the constexpr kSetup below needs to keep
// a span to it.
constexpr OptionSpec kOptions[] = {
    {"--data", "DIR", "  the data directory\n"},
    {"--reinstall", "", "  over an existing board\n"},
};

// A listed option is not swallowed as a value: "--data" followed by "--reinstall" lacks its DIR,
// while "-x" is accepted. "--dat" is refused with an empty problem, so abbreviations do not match.
TEST(DecideOptionsTest, AProgramsOwnOptionsWithTheirValues) {
  // Each case: the arguments; what they decide, the option refused and the problem
  // named, and where they run, the options with their values and the other arguments.
  const testsupport::TestCase<
      std::vector<std::string>,
      std::tuple<OptionAction, std::string, std::string,
                 std::vector<std::pair<std::string, std::string>>, std::vector<std::string>>>
      cases[] = {
          {{"--data", "C:\\D", "--reinstall"},
           {OptionAction::kRun, "", "", {{"--data", "C:\\D"}, {"--reinstall", ""}}, {}}},
          {{"/X", "--reinstall", "Y"},
           {OptionAction::kRun, "", "", {{"--reinstall", ""}}, {"/X", "Y"}}},
          {{"--data"}, {OptionAction::kRefuse, "--data", "option '--data' needs DIR", {}, {}}},
          {{"--data", "--reinstall"},
           {OptionAction::kRefuse, "--data", "option '--data' needs DIR", {}, {}}},
          {{"--reinstall", "--reinstall"},
           {OptionAction::kRefuse, "--reinstall", "option '--reinstall' is given twice", {}, {}}},
          {{"--data", "A", "--dat", "B"}, {OptionAction::kRefuse, "--dat", "", {}, {}}},
          {{"--data", "A", "--help"}, {OptionAction::kHelp, "", "", {}, {}}},
          // A value is taken as it stands, even "--help".
          {{"--data", "-x"}, {OptionAction::kRun, "", "", {{"--data", "-x"}}, {}}},
      };
  testsupport::ForEachCase(cases, [](const std::vector<std::string>& args, const auto& expected) {
    const auto& [action, refused, problem, options, rest] = expected;
    const OptionDecision d = DecideOptions(args, kOptions);
    EXPECT_EQ(d.action, action);
    EXPECT_EQ(d.option, refused);
    EXPECT_EQ(d.problem, problem);
    // Leaves only this case; the command line is compared just for cases that run, so the empty
    // lists in the other rows are placeholders.
    if (d.action != OptionAction::kRun) return;
    EXPECT_EQ(d.line.options, options);
    EXPECT_EQ(d.line.args, rest);
  });
  // The argument vector is a temporary, gone after this statement; the decision stays usable
  // because it holds its own strings.
  const OptionDecision given = DecideOptions(std::vector<std::string>{"--data", "C:\\D"}, kOptions);
  EXPECT_TRUE(given.line.Has("--data"));
  EXPECT_FALSE(given.line.Has("--reinstall"));
  // ASSERT ends the test on a null pointer, before the next line dereferences it.
  ASSERT_NE(given.line.Value("--data"), nullptr);
  EXPECT_EQ(*given.line.Value("--data"), "C:\\D");
}

TEST(HelpTextTest, OptionsAreListedAndNamedInARefusal) {
  // The synopsis starts with a line break, so its first form is empty: the program name alone.
  constexpr ProgramInfo kSetup{.name = "SETUP",
                               .banner = "B",
                               .synopsis = "\n--defaults\n[--data DIR] [--reinstall]",
                               .about = "About.\n",
                               .settings = "",
                               .manual = "m",
                               .options = kOptions};
  const std::string help = HelpText(kSetup);
  EXPECT_NE(help.find("Usage: SETUP\n       SETUP --defaults\n       SETUP [--data DIR] "
                      "[--reinstall]\n"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("\nOptions:\n  --data DIR\n  the data directory\n  --reinstall\n  over an "
                      "existing board\n"),
            std::string::npos)
      << help;
  // The empty form is dropped from the one-line usage, and the last form keeps its brackets
  // because it consists of two optional parts. The given problem replaces the "unknown option"
  // wording.
  EXPECT_EQ(RefusalLine(kSetup, "--data", "option '--data' needs DIR"),
            "SETUP: option '--data' needs DIR; usage: SETUP [--defaults | [--data DIR] "
            "[--reinstall] | --help | --version]");
}

}  // namespace
}  // namespace morvane::host
