// The option tables against the command line they drive: every option of
// every command is in its --help and read by its parser, and a value the
// table refuses is refused by the command line with the message that the
// window's check gives. The suite runs in both configurations.
#include "commands/option_table.h"

#include <string>
#include <vector>

#include "commands/commands.h"
#include "core/configuration.h"
#include "testutil.h"

using namespace tamboril;
using testutil::RunCli;

namespace {

// What a command needs besides the option for the option to be read.
std::vector<std::string> Prerequisites(const TOptionDeclaration& decl) {
  if (std::string(decl.Name) == "--single-file") return {"--scenarios", "2"};
  return {};
}

// Values the option takes: the ends of an integer's range, an expression,
// a character, a text.
std::vector<std::string> ValidValues(const TOptionDeclaration& decl) {
  switch (decl.Kind) {
    case TOptionKind::Flag:
      return {""};
    case TOptionKind::Integer:
      return {std::to_string(decl.Min), std::to_string(decl.Max)};
    case TOptionKind::Real:
      return {"-SQRT(4)*2.5"};
    case TOptionKind::Character:
      return {";", "tab"};
    case TOptionKind::Text:
      return {"x y"};
  }
  return {};
}

// Values it refuses: just outside the range, not a number, two characters.
std::vector<std::string> InvalidValues(const TOptionDeclaration& decl) {
  switch (decl.Kind) {
    case TOptionKind::Integer:
      return {std::to_string(decl.Min - 1), std::to_string(decl.Max + 1), "2.5", ""};
    case TOptionKind::Real:
      return {"abc", "1/0"};
    case TOptionKind::Character:
      return {"ab", ""};
    default:
      return {};
  }
}

std::vector<std::string> WithOption(const std::string& command, const TOptionDeclaration& decl, const std::string& value,
                                    const std::string& last) {
  std::vector<std::string> args = {command};
  for (const std::string& a : Prerequisites(decl)) args.push_back(a);
  args.push_back(decl.Name);
  if (decl.Kind != TOptionKind::Flag) args.push_back(value);
  if (!last.empty()) args.push_back(last);
  return args;
}

// `entry` in `help`, followed by the gap before its help line or by the
// option that shares it.
bool Listed(const std::string& help, const std::string& entry) {
  for (size_t at = help.find(entry); at != std::string::npos; at = help.find(entry, at + 1)) {
    const std::string next = help.substr(at + entry.size(), 2);
    if (next == "  " || next == ", ") return true;
  }
  return false;
}

TEST(OptionTable, EveryOptionIsInItsHelpAndReadByItsParser) {
  // An option that is read leaves the unknown one after it to be reported.
  const std::string unknown = "--no-such-option";
  for (const TOptionTable& table : OptionTables()) {
    const std::string command = table.Command;
    const auto help = RunCli({command, "--help"});
    ASSERT_EQ(help.status, 0) << command;
    const std::string seeHelp = table.SeeCommand ? RunCli({table.SeeCommand, "--help"}).out : std::string();
    for (const auto* list : {&table.Shown, &table.Other})
      for (const TOptionDeclaration* decl : *list) {
        SCOPED_TRACE(command + " " + decl->Name);
        const std::string label = OptionLabel(*decl);
        if (!decl->Exists) {
          EXPECT_EQ(help.out.find(label), std::string::npos);
          continue;
        }
        if (list == &table.Shown)  // at the start of its line, or after the option it joins
          EXPECT_TRUE(Listed(help.out, "\n  " + label) || Listed(help.out, ", " + label)) << help.out;
        else
          EXPECT_TRUE(help.out.find(label) != std::string::npos || seeHelp.find(label) != std::string::npos);
        for (const std::string& value : ValidValues(*decl)) {
          const auto r = RunCli(WithOption(command, *decl, value, unknown));
          EXPECT_EQ(r.status, 2) << value;
          EXPECT_NE(r.err.find(testutil::CliName() + " " + command + ": unknown option " + unknown + "\n"), std::string::npos)
              << value << ": " << r.err;
        }
      }
  }
}

TEST(OptionTable, RefusedValuesGiveTheWindowsMessageOnTheCommandLine) {
  for (const TOptionTable& table : OptionTables()) {
    const std::string command = table.Command;
    for (const auto* list : {&table.Shown, &table.Other})
      for (const TOptionDeclaration* decl : *list) {
        if (!decl->Exists) continue;
        for (const std::string& value : InvalidValues(*decl)) {
          SCOPED_TRACE(command + " " + decl->Name + " '" + value + "'");
          std::string message;
          try {
            CheckOptionValue(*decl, value);
            ADD_FAILURE() << "accepted";
          } catch (const EOptionValue& e) {
            message = e.what();
          }
          // The message names the option, and what it takes unless the
          // option has a text of its own for that.
          EXPECT_NE(message.find(decl->Name), std::string::npos) << message;
          if (decl->Kind == TOptionKind::Integer && decl->OutOfRange == nullptr) {
            EXPECT_NE(message.find(WholeNumberRangeText(decl->Min, decl->Max) + " (got '" + value + "')"),
                      std::string::npos)
                << message;
          }
          const auto r = RunCli(WithOption(command, *decl, value, ""));
          EXPECT_EQ(r.status, 2) << r.err;
          EXPECT_EQ(r.err.rfind(testutil::CliName() + " " + command + ": " + message + "\n\nusage: ", 0), 0u) << r.err;
        }
      }
  }
}

TEST(OptionTable, OptionsOfTheOtherConfigurationAreRefusedByName) {
  int count = 0;
  for (const TOptionTable& table : OptionTables())
    for (const TOptionDeclaration* decl : table.Shown) {
      if (decl->Exists) continue;
      ++count;
      const auto r = RunCli(WithOption(table.Command, *decl, "1", ""));
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(std::string("option ") + decl->Name + " does not exist in this configuration"),
                std::string::npos)
          << r.err;
    }
  // --filter-at-gauss, --gauss-threshold and --deformer-points, in each of
  // the three identification commands that lists them.
  EXPECT_EQ(count, kConfiguration.Earlier ? 6 : 0);
}

TEST(OptionTable, WindowChecksReturnTheValueTheCommandReceives) {
  const TOptionTable& identify = OptionTableOf("identify");
  auto decl = [&](const std::string& name) -> const TOptionDeclaration& {
    for (const TOptionDeclaration* s : identify.Shown)
      if (name == s->Name) return *s;
    throw std::logic_error(name);
  };
  // A whole number arrives as its canonical decimal text.
  EXPECT_EQ(CheckOptionValue(decl("--order"), "007").Text, "7");
  EXPECT_EQ(CheckOptionValue(decl("--order"), "007").Int, 7);
  EXPECT_EQ(std::string(decl("--order").Box), "eOrdenDelFiltro");
  EXPECT_THROW_MSG(CheckOptionValue(decl("--order"), "uno"), EOptionValue,
                   "option --order takes a whole number of at least 1 (got 'uno')");
  EXPECT_THROW_MSG(CheckOptionValue(decl("--width"), "101"), EOptionValue,
                   "option --width takes a whole number from 0 to 100 (got '101')");
  // A real arrives as typed, in the program's encoding.
  EXPECT_EQ(CheckOptionValue(decl("--threshold"), "-1111*2").Text, "-1111*2");
  EXPECT_THROW_MSG(CheckOptionValue(decl("--threshold"), "x"), EOptionValue,
                   "option --threshold takes a number (or an expression of one; got 'x')");
  // The defaults are the window's initial contents, the pooling window
  // that of the configuration's window.
  EXPECT_EQ(decl("--overlapping").Default.Text, kConfiguration.Earlier ? "1" : "3");
  EXPECT_EQ(TIdentifyTexts{}.Overlapping, decl("--overlapping").Default.Text);
  EXPECT_EQ(decl("--order").Default.Text, "1");
  EXPECT_EQ(decl("--threshold").Default.Text, "-1111");
}

TEST(OptionTable, HelpPutsTheLinesAtTheColumnAndTheDefaultsInTheirPlaces) {
  const TOptionDeclaration a{.Name = "--a", .ValueName = "N", .Kind = TOptionKind::Integer, .Default = {"5", 5},
                      .Help = {"first ({})", "and more"}};
  const TOptionDeclaration b{.Name = "--bee", .ValueName = "W", .Kind = TOptionKind::Integer, .Default = {"8", 8},
                      .Help = {"two of them ({} x {})"}};
  const TOptionDeclaration c{.Name = "--c", .ValueName = "H", .Kind = TOptionKind::Integer, .Default = {"6", 6}};
  const TOptionDeclaration gone{.Name = "--gone", .Help = {"not here"}, .Exists = false};
  const TOptionDeclaration flag{.Name = "-f", .Alias = "--flag", .Help = {"a flag"}};
  const TOptionTable table{.Command = "x", .HelpColumn = 14, .Shown = {&a, &b, &c, &gone, &flag}};
  EXPECT_EQ(OptionsHelp(table),
            "  --a N       first (5)\n"
            "              and more\n"
            "  --bee W, --c H  two of them (8 x 6)\n"
            "  -f, --flag  a flag\n");
}

}  // namespace

TEST(OptionTable, OverlappingFollowsTheCycle) {
  const int32_t configured = std::stoi(kConfiguration.DefaultOverlapping);
  for (int32_t P : {1, 4, 12}) EXPECT_EQ(OverlappingForCycle(P), 0) << P;
  for (int32_t P : {52, 53, 365, 8760}) EXPECT_EQ(OverlappingForCycle(P), configured) << P;
  // Between them: the widest window of 2W + 1 points within a quarter of
  // the cycle, never above the configured default.
  for (int32_t P = 13; P < 52; ++P) {
    const int32_t w = OverlappingForCycle(P);
    EXPECT_LE(w, configured) << P;
    if (w > 0) {
      EXPECT_LE(4 * (2 * w + 1), P) << P;
    }
    if (w < configured) {
      EXPECT_GT(4 * (2 * (w + 1) + 1), P) << P;
    }
  }

  // The command line takes it from the file and says so; the model is the
  // one --overlapping gives.
  testutil::TempDir a, b;
  const std::string monthly = testutil::SourcePath("examples/nino_mensual.txt");
  const auto chosen = RunCli({"-C", a.path(), "identify", monthly});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_NE(chosen.err.find("--overlapping 0 (12 points per cycle in " + monthly), std::string::npos) << chosen.err;
  const auto given = RunCli({"-C", b.path(), "identify", "--overlapping", "0", monthly});
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.err.find("--overlapping 0 ("), std::string::npos) << given.err;
  EXPECT_EQ(testutil::ReadFile(a.file("SintetizadorCEGH.txt")), testutil::ReadFile(b.file("SintetizadorCEGH.txt")));
}
