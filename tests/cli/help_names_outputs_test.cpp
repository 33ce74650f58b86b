// Every file a command writes (the list it gives on standard error) is
// named in its --help, literally or by a pattern such as
// "mxxt_<season>.xlt".
#include <regex>
#include <string>
#include <vector>

#include "testutil.h"

using testutil::RunCli;
using testutil::SourcePath;

namespace {

// The file names and patterns of a help text, as whole-name regexes: a
// placeholder "<...>" stands for any text.
std::vector<std::regex> NamesIn(const std::string& help) {
  std::vector<std::regex> names;
  // The class admits < and >, so a placeholder stays inside the match, but no slash, so a
  // directory before the name is left out. Only the four listed extensions count as file names.
  static const std::regex name(R"([A-Za-z0-9_<>.-]+\.(xlt|xls|txt|csv))");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), name); it != std::sregex_iterator(); ++it) {
    std::string pattern;
    const std::string n = it->str();
    for (size_t i = 0; i < n.size(); ++i) {
      if (n[i] == '<') {
        // The index moves to the closing bracket and the loop's own increment steps past it, so
        // the text inside the placeholder never reaches the pattern.
        pattern += ".+";
        i = n.find('>', i);
      } else {
        // Other characters must match literally, so regex metacharacters get a backslash:
        // "mxxt_<season>.xlt" becomes "mxxt_.+\.xlt", where the dot before the extension matches
        // only a dot.
        if (std::string(".+*?()[]{}|^$\\").find(n[i]) != std::string::npos) pattern += '\\';
        pattern += n[i];
      }
    }
    names.emplace_back(pattern);
  }
  return names;
}

// The names (without directory) of the files-written line of `err`.
std::vector<std::string> Written(const std::string& err) {
  std::vector<std::string> files;
  for (const std::string& line : testutil::Lines(err)) {
    for (const char* key : {"File written: ", "Files written: "}) {
      // rfind with position 0 can only match at the start of the line, so a key in the middle of
      // another message is not taken for the list.
      if (line.rfind(key, 0) != 0) continue;
      std::string rest = line.substr(std::string(key).size());
      size_t at = 0;
      while (at < rest.size()) {
        // Names are separated by single spaces. For the last one find returns npos, and min turns
        // that into the end of the text, which also ends the loop.
        const size_t end = std::min(rest.find(' ', at), rest.size());
        const std::string f = rest.substr(at, end - at);
        // Without a slash rfind gives npos, and adding 1 wraps to 0, so a bare name is kept whole.
        files.push_back(f.substr(f.rfind('/') + 1));
        at = end + 1;
      }
    }
  }
  return files;
}

}  // namespace

TEST(CliHelpNamesOutputs, EveryWrittenFileIsInTheHelp) {
  testutil::TempDir dir;
  const std::string weekly = SourcePath("examples/co2_semanal.txt");
  const std::string monthly = SourcePath("examples/nino_mensual.txt");
  // This model is built once and serves as input to the runs that take one; their own output goes
  // elsewhere.
  ASSERT_EQ(RunCli({"-C", dir.path(), "identify", "--hours", "730", monthly}).status, 0);
  const std::string model = dir.file("SintetizadorCEGH.txt");
  // The first word of each entry must be the subcommand, because it is also used to ask for the
  // matching help.
  const std::vector<std::vector<std::string>> runs = {
      {"identify", weekly},
      {"identify", "--variable", weekly},
      {"identify", "--order", "2", "--b-method", "1", monthly},
      {"eshy", "--eshy-order", "2", weekly},
      {"select-order", "--max-order", "2", monthly},
      {"hurst", monthly},
      {"autoco", monthly},
      {"h2f", monthly},
      {"monthly-means", monthly},
      {"synthesize", "--cycles", "2", model},
      {"synthesize", "--cycles", "2", "--scenarios", "2", model},
      {"synthesize", "--cycles", "2", "--scenarios", "2", "--single-file", model},
      {"validate", "--cycles", "5", monthly, model},
      {"validate", "--cycles", "2", "--scenarios", "3", monthly, model},
      {"forecast", "--horizon", "2", "--scenarios", "20", model, monthly},
      {"weibull", model},
      {"gaussian-test"},
      {"rectified-noise"},
  };
  for (const auto& args : runs) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    testutil::TempDir out;
    // The -C option is global and has to come before the subcommand.
    std::vector<std::string> all = {"-C", out.path()};
    all.insert(all.end(), args.begin(), args.end());
    const auto r = RunCli(all);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> files = Written(r.err);
    // With an empty list the loop over the files would check nothing and the run would pass
    // unnoticed.
    EXPECT_FALSE(files.empty()) << r.err;
    const auto help = RunCli({args[0], "--help"});
    const std::vector<std::regex> names = NamesIn(help.out);
    for (const std::string& f : files) {
      bool named = false;
      // regex_match requires the whole name to fit, so a help text naming only part of a file name
      // does not count.
      for (const std::regex& n : names) named = named || std::regex_match(f, n);
      EXPECT_TRUE(named) << f << " is not named in the help of " << args[0];
    }
  }
}
