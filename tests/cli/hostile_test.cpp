// Nothing lost on failure: hostile inputs and hostile output places run
// through tamboril-cli. Every case must end with exit status 1 and a message
// on standard error (valid UTF-8, as a terminal shows it), leave every file
// that existed before byte for byte as it was (a model and its cache already
// in the output directory included: they are replaced only whole), leave no
// temporary or unexpected file behind, and put no NaN or infinity into any
// file it wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testutil.h"

using testutil::ReadFile;
using testutil::RunCli;
using testutil::SourcePath;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

namespace fs = std::filesystem;

// ---- hostile contents ----------------------------------------------------

std::string Garbage(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// A version-2 series file of two series whose header declares `points`
// rows, followed by the given rows.
std::string Series(const std::string& points, const std::string& rows, const std::string& hours = "168") {
  return "VERSION_FORMATO_SERIES:\t2\r\n2\r\n2000\t1\t1\t0\t0\t0\r\n" + hours + "\r\n" + points +
         "\r\n52\r\nxx\r\nA\tB\r\n" + rows;
}
const std::string kRows = "1\t1.5\t2\r\n2\t2.5\t3\r\n3\t3.5\t4\r\n";

std::string NinoModel() { return ReadFile(SourcePath("examples/nino34/SintCEGH-mensual-nino34-fo1.txt")); }

// The nino34 model with the first deformer value of step 1 replaced.
std::string ModelWithValue(const std::string& value) {
  std::string m = NinoModel();
  const size_t row = m.find("paso: \t1\t");
  if (row == std::string::npos) return m;
  const size_t start = m.find_first_not_of(" \t", row + 9);
  const size_t end = m.find('\t', start);
  return m.replace(start, end - start, value);
}

// ---- the cases -----------------------------------------------------------

enum class Out { Dir, UnderAFile, ReadOnlyDir };

struct Case {
  const char* what;
  std::vector<std::string> command;  // subcommand and options; the input file follows
  std::string inputName;             // in the input directory; "" = no input argument
  bool writeInput;                   // false: the input file does not exist
  std::string input;
  Out out = Out::Dir;
  std::string prefix;  // shell text before the program (a file-size limit)
};

Case Make(const char* what, std::vector<std::string> command, std::string inputName, bool writeInput,
          std::string input, Out out = Out::Dir, std::string prefix = "") {
  return Case{what, std::move(command), std::move(inputName), writeInput, std::move(input),
              out,  std::move(prefix)};
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.command[0] << ": " << c.what; }

std::vector<Case> Cases() {
  const std::string co2 = ReadFile(SourcePath("examples/co2_semanal.txt"));
  const std::string longDigits(1000000, '7');
  const std::string nonUtf8 = "datos-\xF1\xFF\xFE.txt";
  std::vector<Case> c;
  for (const char* cmd : {"load", "identify"}) {
    const std::vector<std::string> k = {cmd};
    c.push_back(Make("empty series file", k, "s.txt", true, ""));
    c.push_back(Make("binary garbage", k, "s.txt", true, Garbage(4096)));
    c.push_back(Make("garbage after a sound header", k, "s.txt", true, Series("3", Garbage(2000))));
    c.push_back(Make("more rows promised than exist", k, "s.txt", true, Series("2000000000", kRows)));
    c.push_back(Make("negative count of series", k, "s.txt", true,
                     "VERSION_FORMATO_SERIES:\t2\r\n-3\r\n2000 1 1 0 0 0\r\n168\r\n3\r\n52\r\n"));
    c.push_back(
        Make("10^6-digit value", k, "s.txt", true, Series("3", "1\t1\t2\r\n2\t" + longDigits + "\t3\r\n")));
    c.push_back(Make("10^6-character names line", k, "s.txt", true,
                     "VERSION_FORMATO_SERIES:\t2\r\n1\r\n2000 1 1 0 0 0\r\n168\r\n3\r\n52\r\nx\r\n" +
                         std::string(1000000, 'n') + "\r\n1\t1\r\n"));
    c.push_back(
        Make("nan in the data", k, "s.txt", true, Series("3", "1\t1\t2\r\n2\tnan\t3\r\n3\t1\t1\r\n")));
    c.push_back(
        Make("NaN in the data", k, "s.txt", true, Series("3", "1\t1\t2\r\n2\t2\tNaN\r\n3\t1\t1\r\n")));
    c.push_back(
        Make("inf in the data", k, "s.txt", true, Series("3", "1\tinf\t2\r\n2\t2\t3\r\n3\t1\t1\r\n")));
    c.push_back(Make("-Infinity in the data", k, "s.txt", true,
                     Series("3", "1\t1\t-Infinity\r\n2\t2\t3\r\n3\t1\t1\r\n")));
    c.push_back(
        Make("a value beyond the double range", k, "s.txt", true, Series("3", "1\t1e999\t2\r\n" + kRows)));
    c.push_back(Make("nan as hours between samples", k, "s.txt", true, Series("3", kRows, "nan")));
    c.push_back(Make("0/0 as hours between samples", k, "s.txt", true, Series("3", kRows, "0/0")));
    c.push_back(Make("missing file with a non-UTF-8 name", k, nonUtf8, false, ""));
    c.push_back(Make("garbage under a non-UTF-8 name", k, nonUtf8, true, Garbage(300)));
  }
  // Sound input, hostile output place.
  c.push_back(
      Make("output directory under a regular file", {"identify"}, "co2.txt", true, co2, Out::UnderAFile));
  if (::geteuid() != 0)  // root writes into a read-only directory anyway
    c.push_back(Make("read-only output directory", {"identify"}, "co2.txt", true, co2, Out::ReadOnlyDir));
  // A full disk: the limit stops "series_gaussianas.xlt" (117 KB), then the
  // model (190 KB) after the smaller tables were written.
  c.push_back(Make("file-size limit below the gaussian series", {"identify"}, "co2.txt", true, co2, Out::Dir,
                   "ulimit -f 100; "));
  c.push_back(Make("file-size limit below the model", {"identify"}, "co2.txt", true, co2, Out::Dir,
                   "ulimit -f 300; "));

  for (const char* cmd : {"variance-test", "weibull"}) {
    const std::vector<std::string> k = {cmd};
    const std::string model = NinoModel();
    c.push_back(Make("empty model file", k, "m.txt", true, ""));
    c.push_back(Make("binary garbage model", k, "m.txt", true, Garbage(4096)));
    c.push_back(Make("model declaring 2^31-1 series", k, "m.txt", true,
                     "VERSION_FORMATO_CEGH:\t2\r\n<+FUNCIONES DEFORMANTES>\r\nNSS\t2147483647\r\nNPP\t12\r\n"
                     "NPFD\t200\r\nDurPasoSorteo\t730\r\n"));
    c.push_back(Make("model declaring 10^9 points per function", k, "m.txt", true,
                     "VERSION_FORMATO_CEGH:\t2\r\n<+FUNCIONES DEFORMANTES>\r\nNSS\t1\r\nNPP\t1\r\n"
                     "NPFD\t1000000000\r\nDurPasoSorteo\t730\r\nserie1\tx\r\n\r\npaso: \t1\t1 2 3\r\n"));
    c.push_back(Make("model cut in half", k, "m.txt", true, model.substr(0, model.size() / 2)));
    c.push_back(Make("model cut before its filter", k, "m.txt", true,
                     model.substr(0, model.find("<+FILTRO LINEAL>"))));
    c.push_back(Make("nan in a deforming function", k, "m.txt", true, ModelWithValue("nan")));
    c.push_back(Make("a deformer value beyond the double range", k, "m.txt", true, ModelWithValue("1e999")));
    c.push_back(Make("10^6-digit deformer value", k, "m.txt", true, ModelWithValue(longDigits)));
    c.push_back(Make("filter narrower than its state", k, "m.txt", true,
                     ReadFile(SourcePath("fuzz/corpus/model_text/ncolsa_not_multiple_of_nss"))));
    c.push_back(Make("missing model with a non-UTF-8 name", k, "m-\xF1\xFF.txt", false, ""));
  }
  c.push_back(Make("weibull into a directory under a regular file", {"weibull"}, "m.txt", true, NinoModel(),
                   Out::UnderAFile));
  return c;
}

// ---- the checks ----------------------------------------------------------

using Snapshot = std::map<std::string, std::string>;  // file name -> bytes

Snapshot Take(const std::string& dir) {
  Snapshot s;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) s[e.path().filename().string()] = ReadFile(e.path().string());
  return s;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

bool HasNanOrInf(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s.find("nan") != std::string::npos || s.find("inf") != std::string::npos;
}

// What a command may write besides the files it found.
const char* const kOutputs[] = {"series_gaussianas.xlt", "Matriz_XXt.xlt", "btb.xlt", "SintetizadorCEGH.txt",
                                "weibullizator.xlt"};

class HostileInput : public testing::TestWithParam<Case> {};

TEST_P(HostileInput, FailsWithAMessageAndLosesNothing) {
  const Case& c = GetParam();
  TempDir root;
  const std::string in = root.file("in"), out = root.file("out");
  fs::create_directory(in);
  fs::create_directory(out);
  // A model, its cache and a note already in the output directory.
  const std::string model = NinoModel();
  ASSERT_FALSE(model.empty());
  WriteFile(out + "/SintetizadorCEGH.txt", model);
  WriteFile(out + "/SintetizadorCEGH.bin", Garbage(777));
  WriteFile(out + "/notas.txt", "nada\r\n");
  if (c.writeInput) WriteFile(in + "/" + c.inputName, c.input);

  std::string outArg = "out";
  if (c.out == Out::UnderAFile) {
    WriteFile(root.file("afile"), "x");
    outArg = "afile/sub";
  } else if (c.out == Out::ReadOnlyDir) {
    ::chmod(out.c_str(), 0555);
  }
  const Snapshot inBefore = Take(in), outBefore = Take(out);

  std::vector<std::string> args = {"-C", outArg};
  args.insert(args.end(), c.command.begin(), c.command.end());
  if (!c.inputName.empty()) args.push_back("in/" + c.inputName);
  const auto r = RunCli(args, root.path(), c.prefix);
  ::chmod(out.c_str(), 0755);

  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(r.err.empty());
  EXPECT_TRUE(ValidUtf8(r.err)) << r.err;
  EXPECT_FALSE(HasNanOrInf(r.out)) << r.out;

  for (const auto* dir : {&in, &out}) {
    const Snapshot& before = dir == &in ? inBefore : outBefore;
    const Snapshot after = Take(*dir);
    for (const auto& [name, bytes] : before) {
      ASSERT_TRUE(after.count(name)) << name << " was removed";
      EXPECT_TRUE(after.at(name) == bytes) << name << " was changed";
    }
    for (const auto& [name, bytes] : after) {
      if (before.count(name)) continue;
      // New files: a complete output (never a temporary left behind) or, in
      // the input directory, the cache of a model that was read.
      const bool known = std::find(std::begin(kOutputs), std::end(kOutputs), name) != std::end(kOutputs) ||
                         (dir == &in && name.size() > 4 && name.substr(name.size() - 4) == ".bin");
      EXPECT_TRUE(known) << "unexpected file " << name;
      if (name.size() < 4 || name.substr(name.size() - 4) != ".bin") {
        EXPECT_FALSE(HasNanOrInf(bytes)) << name;
      }
    }
  }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string n = info.param.command[0] + "_" + info.param.what;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cli, HostileInput, testing::ValuesIn(Cases()), CaseName);

}  // namespace
