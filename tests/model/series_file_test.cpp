// The series data file: reading versions 0 to 2, the line of every failure,
// hostile headers, and writing (layout, read-back, atomic replacement).
#include "model/series_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "testutil.h"
#include "text/tokens.h"
#include "text/number_format.h"
#include "text/report.h"

using namespace tamboril;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// The text is Latin-1: \xED is a single byte, so the messages are compared byte for byte and a
// UTF-8 spelling of the same words would not match.
const std::string kLineError = "Error leyendo l\xEDnea: ";

// A version-2 header for two series x, y named A and B, then `rows`.
std::string Header2(int32_t npoints, const std::string& rows) {
  return "VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990\t1\t1\t0\t0\t0\r\n 1.68000000000000E+002\r\n" +
         std::to_string(npoints) + "\r\n52\r\nxy\r\nA\tB\r\n" + rows;
}

// The message of the failure of loading `text`, or "" when it loads.
std::string LoadError(const std::string& text) {
  // Only Exception is turned into a message; another type, such as std::bad_alloc, leaves the
  // function and fails the test that called it.
  try {
    TSeriesDeDatos::LoadFromText(text, "t.txt");
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(SeriesFile, Version0FileHasNoVersionOrTypeLine) {
  TempDir dir;
  // The lines are, in order, NSeries, start date, hours, NPoints, PointsPerCycle, names and rows.
  // With no type line to read, the three series come out as SALIDA.
  WriteFile(dir.file("v0.txt"), "3\n2001 7 2 6 30 15\n24\n2\n12\nP Q R\n1 1 2 3\n2 4 5 6\n");
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(dir.file("v0.txt"));
  EXPECT_EQ(s.FormatVersion, 0);
  EXPECT_EQ(s.FileName, dir.file("v0.txt"));
  EXPECT_EQ(s.NSeries, 3);
  EXPECT_EQ(s.StartDate, (std::array<int32_t, 6>{2001, 7, 2, 6, 30, 15}));
  EXPECT_EQ(s.HoursBetweenSamples, 24);
  EXPECT_EQ(s.NPoints, 2);
  EXPECT_EQ(s.PointsPerCycle, 12);
  EXPECT_EQ(s.Names, (std::vector<std::string>{"P", "Q", "R"}));
  EXPECT_EQ(s.SeriesTypes, std::vector<TIPO_SERIE>(3, TIPO_SERIE::SALIDA));
  ASSERT_EQ(s.Series.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(s.Series[i].Count(), 2);
    // The first number of a row is its label, not a value: row "1 1 2 3" gives 1, 2, 3 as point 1
    // of the three series. Series are indexed from 0 and points from 1, hence 1 + i here and 4 + i
    // for the second row.
    EXPECT_EQ(s.Series[i].Get(1), 1 + i);
    EXPECT_EQ(s.Series[i].Get(2), 4 + i);
  }
}

TEST(SeriesFile, Version1TypeLineAndHeaderExpressions) {
  // The keyword anywhere in the line; the hours are an expression; the type
  // line may be longer than NSeries; any letter but "x" is ENTRADA.
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromText(
      "##VERSION_FORMATO_SERIES##;1\r\n3\r\n1990 1 1 0 0 0\r\n24*7\r\n1\r\n52\r\nxyxq\r\na b c\r\n1 1 2 3\r\n",
      "f");
  EXPECT_EQ(s.FormatVersion, 1);
  EXPECT_EQ(s.HoursBetweenSamples, 168);
  // Four letters stand for three series: x, y, x are used and the q is left over without an error.
  EXPECT_EQ(s.SeriesTypes,
            (std::vector<TIPO_SERIE>{TIPO_SERIE::SALIDA, TIPO_SERIE::ENTRADA, TIPO_SERIE::SALIDA}));
}

TEST(SeriesFile, ValueSpellingsAndRowLayout) {
  // Every spelling of 25 in the plain syntax; below the double range is 0.
  for (const char* v : {"25", "2.5E1", "2.5e+01", "+25", "25.", "250e-1", "0.25E2"}) {
    const TSeriesDeDatos s = TSeriesDeDatos::LoadFromText(Header2(1, std::string("1\t") + v + "\t-1e-400\r\n"), "f");
    EXPECT_EQ(s.Series[0].Get(1), 25) << v;
    // -1e-400 underflows to zero, and since -0.0 == 0 in C++ this accepts a zero of either sign.
    EXPECT_EQ(s.Series[1].Get(1), 0) << v;
  }
  // A row may run across lines; text after the row's last value is ignored;
  // labels are not checked; CR, LF and CR LF all end lines.
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    std::string text = Header2(3, "1 10\t\n 20 trailing words\n7 30 40\n7 50 60 ; 70\n");
    std::string converted;
    for (char c : text) {
      // The header ends its lines in CR LF and the rows in LF. Dropping each CR first leaves one
      // LF per line to replace; otherwise, with "\r" as the ending, a header line would end in two
      // CRs and be followed by a blank line.
      if (c == '\r') continue;
      if (c == '\n') converted += eol;
      else converted += c;
    }
    TCommandContext warnings;
    const TSeriesDeDatos s = TSeriesDeDatos::LoadFromText(converted, "f", warnings);
    EXPECT_EQ(warnings.Warnings(),
              (std::vector<std::string>{
                  "Aviso: f: 1 fila de datos tiene menos valores que series y sigue en la l\xEDnea siguiente "
                  "(l\xEDnea 9); los valores que siguen pueden quedar corridos de serie.",
                  "Aviso: f: 2 l\xEDneas de datos tienen texto despu\xE9s del \xFAltimo valor de su fila, que se "
                  "ignor\xF3 (l\xEDneas 10, 12)."}));
    EXPECT_EQ(s.Series[0].Get(1), 10);
    EXPECT_EQ(s.Series[1].Get(1), 20);
    EXPECT_EQ(s.Series[0].Get(2), 30);
    EXPECT_EQ(s.Series[1].Get(3), 60);
  }
}

TEST(SeriesFile, WrappedRowsAreCountedAndTheFirstFewNamed) {
  // Two series written with one value per line: every row takes its
  // second value from the next line's label and drops the rest of it.
  std::string rows;
  for (int j = 1; j <= 14; ++j) rows += std::to_string(j) + "\t" + std::to_string(10 * j) + "\r\n";
  TCommandContext warnings;
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromText(Header2(7, rows), "g", warnings);
  EXPECT_EQ(s.Series[1].Get(1), 2);  // row 2's label taken as a value of row 1
  EXPECT_EQ(s.Series[0].Get(2), 30);
  // Both warnings count all 7 cases but list just the first five lines, with ", ..." for the
  // remaining two.
  EXPECT_EQ(warnings.Warnings(),
            (std::vector<std::string>{
                "Aviso: g: 7 filas de datos tienen menos valores que series y siguen en la l\xEDnea siguiente "
                "(l\xEDneas 9, 11, 13, 15, 17, ...); los valores que siguen pueden quedar corridos de serie.",
                "Aviso: g: 7 l\xEDneas de datos tienen texto despu\xE9s del \xFAltimo valor de su fila, que se "
                "ignor\xF3 (l\xEDneas 10, 12, 14, 16, 18, ...)."}));
  // A well-formed file warns of nothing.
  TCommandContext none;
  // The loaded object is discarded on purpose; the call is made for what it leaves in `none`.
  TSeriesDeDatos::LoadFromText(Header2(3, "1\t1\t2\r\n2\t3\t4\r\n3\t5\t6\r\n"), "h", none);
  EXPECT_TRUE(none.Warnings().empty());
}

TEST(SeriesFile, NamesAreTokensOfTheNamesLine) {
  struct Case {
    const char* line;
    std::vector<std::string> names;
  } cases[] = {
      {"uno dos  tres", {"uno", "dos", "tres"}},
      {"uno;dos,tres", {"uno", "dos", "tres"}},
      {"\tuno\tdos tres", {"uno", "dos", "tres"}},
      {"caudal del rio\tlluvia", {"caudal", "del", "rio"}},  // a blank in a name shifts the rest
      {"uno", {"uno", "", ""}},                              // missing names are empty
      {"", {"", "", ""}},
      {"uno,,dos", {"uno", "dos", ""}},  // a run of separators counts as one
  };
  for (const Case& c : cases) {
    const TSeriesDeDatos s =
        TSeriesDeDatos::LoadFromText(std::string("3\n1990 1 1 0 0 0\n168\n1\n52\n") + c.line + "\n1 1 2 3\n", "f");
    std::string line = c.line;
    std::vector<std::string> viaNextToken;
    // NextToken takes its token off the front of `line`, so it needs a copy that can change, and
    // three calls give the three names in order. Once the line is used up it gives "", which is
    // how the missing names become empty.
    for (int i = 0; i < 3; ++i) viaNextToken.push_back(NextToken(line));
    EXPECT_EQ(s.Names, c.names) << c.line;
    EXPECT_EQ(s.Names, viaNextToken) << c.line;
  }
}

// Each case gives the line of its failure and, when the data ran out
// before the rows the header promised, how many rows there were.
struct LineErrorCase {
  const char* what;
  std::string text;
  int line;
  // Compared together with the rest of the message, so the empty default asserts that the message
  // ends right after the line number.
  std::string rows = "";
};

class SeriesFileLineError : public testing::TestWithParam<LineErrorCase> {};

// The whole message must be equal, not just its start: a right line number with an unexpected
// ending fails too.
TEST_P(SeriesFileLineError, FailsWithTheLineOfTheFailure) {
  EXPECT_EQ(LoadError(GetParam().text), kLineError + std::to_string(GetParam().line) + GetParam().rows);
}

const std::string kRows3 = "1\t1\t2\r\n2\t3\t4\r\n3\t5\t6\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesFileLineError,
    testing::Values(
        LineErrorCase{"empty file", "", 1},
        LineErrorCase{"version not an integer", "VERSION_FORMATO_SERIES: dos\r\n", 1},
        LineErrorCase{"only the version line", "VERSION_FORMATO_SERIES:\t2\r\n", 2},
        LineErrorCase{"NSeries negative", "VERSION_FORMATO_SERIES:\t2\r\n-1\r\n", 2},
        LineErrorCase{"NSeries not a number", "VERSION_FORMATO_SERIES:\t2\r\ndos\r\n", 2},
        LineErrorCase{"five date fields", "VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990 1 1 0 0\r\n", 3},
        LineErrorCase{"hours not a number", "VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990 1 1 0 0 0\r\nsemanal\r\n", 4},
        LineErrorCase{"hours beyond the double range", "2\n1990 1 1 0 0 0\n1E400\n", 3},
        LineErrorCase{"hours 0", "2\n1990 1 1 0 0 0\n0\n3\n52\nA B\n" + kRows3, 3},
        LineErrorCase{"hours negative", "2\n1990 1 1 0 0 0\n-24*7\n3\n52\nA B\n" + kRows3, 3},
        LineErrorCase{"NPoints negative", "VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990 1 1 0 0 0\r\n168\r\n-5\r\n", 5},
        LineErrorCase{"PointsPerCycle 0", "VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990 1 1 0 0 0\r\n168\r\n3\r\n0\r\n", 6},
        LineErrorCase{"PointsPerCycle negative", "2\n1990 1 1 0 0 0\n168\n3\n-52\n", 5},
        LineErrorCase{"type line missing", "VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990 1 1 0 0 0\r\n168\r\n3\r\n52\r\n", 7},
        LineErrorCase{"type line too short",
                      "VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990 1 1 0 0 0\r\n168\r\n3\r\n52\r\nx\r\nA B\r\n", 7},
        LineErrorCase{"names line missing",
                      "VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990 1 1 0 0 0\r\n168\r\n3\r\n52\r\nxy\r\n", 8},
        LineErrorCase{"version 0 moves the lines up", "2\n1990 1 1 0 0 0\n168\nmuchos\n", 4},
        LineErrorCase{"decimal comma in row 2", Header2(3, "1\t1\t2\r\n2\t3,5\t4\r\n3\t5\t6\r\n"), 10},
        LineErrorCase{"decimal comma, LF only", "2\n1990 1 1 0 0 0\n168\n3\n52\nA B\n1 1 2\n2 3 4\n3 5,5 6\n", 9},
        LineErrorCase{"one row fewer than NPoints", Header2(4, kRows3), 12,
                      " (el archivo tiene 3 filas de datos y el encabezado anuncia 4)"},
        LineErrorCase{"one row fewer, last line without its end", Header2(4, "1 1 2\r\n2 3 4\r\n3 5 6"), 12,
                      " (el archivo tiene 3 filas de datos y el encabezado anuncia 4)"},
        LineErrorCase{"no rows at all", Header2(1, ""), 9,
                      " (el archivo tiene 0 filas de datos y el encabezado anuncia 1)"},
        LineErrorCase{"row label not an integer", Header2(3, "1\t1\t2\r\n2.0\t3\t4\r\n3\t5\t6\r\n"), 10},
        LineErrorCase{"nan in the data", Header2(3, "1\t1\t2\r\n2\tnan\t4\r\n3\t5\t6\r\n"), 10},
        LineErrorCase{"inf in the data", Header2(3, "1\t1\t2\r\n2\t3\t-inf\r\n3\t5\t6\r\n"), 10},
        LineErrorCase{"value beyond the double range", Header2(3, "1\t1\t2\r\n2\t3\t4\r\n3\t5\t1e309\r\n"), 11},
        LineErrorCase{"value glued to text", Header2(3, "1\t1\t2x\r\n2\t3\t4\r\n3\t5\t6\r\n"), 9},
        LineErrorCase{"exponent without digits", Header2(3, "1\t1E+\t2\r\n"), 9},
        LineErrorCase{"NPoints 2,000,000,000 in a short file", Header2(2000000000, kRows3), 12,
                      " (el archivo tiene 3 filas de datos y el encabezado anuncia 2000000000)"},
        LineErrorCase{"NSeries 2,000,000,000 with a type line",
                      "VERSION_FORMATO_SERIES:\t2\r\n2000000000\r\n1990 1 1 0 0 0\r\n168\r\n3\r\n52\r\nxy\r\nA B\r\n" +
                          kRows3,
                      7},
        LineErrorCase{"NSeries 2,000,000,000 with rows, version 0",
                      "2000000000\n1990 1 1 0 0 0\n168\n3\n52\nA B\n1 1 2\n2 3 4\n3 5 6\n", 6},
        LineErrorCase{"NSeries 2,000,000,000 without rows, version 0",
                      "2000000000\n1990 1 1 0 0 0\n168\n0\n52\nA B\n", 6}),
    [](const testing::TestParamInfo<LineErrorCase>& info) {
      std::string n;
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // distinct: "hours 0" becomes "hours_0". The cast matters because std::isalnum is undefined
      // for a negative char.
      for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST(SeriesFile, MissingFileCannotBeOpened) {
  TempDir dir;
  const std::string name = dir.file("no_existe.txt");
  EXPECT_THROW_MSG(TSeriesDeDatos::LoadFromFile(name), EInOutError, "No puedo abrir el archivo: " + name);
  // A directory must give the same error as a missing file. On POSIX systems fopen can open a
  // directory for reading, so a check of the open alone may not catch it.
  EXPECT_THROW_MSG(TSeriesDeDatos::LoadFromFile(dir.path()), EInOutError, "No puedo abrir el archivo: " + dir.path());
}

TEST(SeriesFile, UserFormatsAreBackAfterAFailedRead) {
  TFormatSettings user;
  user.DecimalSeparator = ',';
  user.ThousandSeparator = '.';
  // This setting is shared by the whole process, so the test puts the defaults back at its end;
  // tests that run later would otherwise inherit the comma.
  SaveUserFormats(user);
  ASSERT_EQ(FormatSettings().DecimalSeparator, ',');
  // Inside the reader "." is the separator even for a user of ",".
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromText(Header2(1, "1 2.5 0.5\r\n"), "f");
  EXPECT_EQ(s.Series[0].Get(1), 2.5);
  EXPECT_EQ(LoadError(Header2(1, "1 2,5 0,5\r\n")), kLineError + "9");
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(FormatSettings().ThousandSeparator, '.');
  // A depth of 0 shows that the failed read also closed the standard formats it had opened, and
  // did not just restore the two characters.
  EXPECT_EQ(StandardFormatsDepth(), 0);
  // The written file uses "." whatever the user's separator.
  TempDir dir;
  // WriteToFile changes its object, recording the file name, so it cannot be called on the const
  // `s`.
  TSeriesDeDatos w = s;
  w.WriteToFile(dir.file("w.txt"));
  // Each value has a sign position (blank when positive), 15 significant digits and a three-digit
  // exponent: 0.5 becomes " 5.00000000000000E-001".
  EXPECT_NE(ReadFile(dir.file("w.txt")).find("1\t 2.50000000000000E+000\t 5.00000000000000E-001\r\n"),
            std::string::npos);
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  SaveUserFormats(TFormatSettings{});
}

TSeriesDeDatos Sample() {
  TSeriesDeDatos s;
  // Deliberately not 2, so that a test can tell the object's version from the one written in the
  // file.
  s.FormatVersion = 1;
  s.NSeries = 3;
  s.StartDate = {1958, 3, 29, 12, 5, 59};
  s.HoursBetweenSamples = 730.5;
  s.NPoints = 40;
  s.PointsPerCycle = 12;
  s.Names = {"caudal", "lluvia", "H_4"};
  s.SeriesTypes = {TIPO_SERIE::SALIDA, TIPO_SERIE::ENTRADA, TIPO_SERIE::SALIDA};
  for (int32_t i = 0; i < 3; ++i) {
    TVectR v(s.NPoints);
    // 37 and 41 share no factor, so j = 1 to 40 gives each remainder from 1 to 40 once, and the
    // powers of ten run over -19 to 20. For j = 1 the remainder is 37 and the factor 1e17.
    for (int32_t j = 1; j <= s.NPoints; ++j) v[j] = std::sin(j * 1.7 + i) * std::pow(10.0, (j * 37 % 41) - 20);
    s.Series.push_back(v);
  }
  // Point 1 gets simple values because the layout test spells out the first row in full. Points 2
  // to 4 of the third series add a large negative value, one near the top of the double range and
  // the smallest positive double.
  s.Series[0][1] = 25;
  s.Series[1][1] = -1111;
  s.Series[2][1] = 0;
  s.Series[2][2] = -1.414E15;
  s.Series[2][3] = 1.5e308;
  s.Series[2][4] = 4.9e-324;
  return s;
}

TEST(SeriesFile, WriteLayoutReadBackAndByteExactRewrite) {
  TempDir dir;
  TSeriesDeDatos s = Sample();
  s.WriteToFile(dir.file("a.txt"));
  EXPECT_EQ(s.FileName, dir.file("a.txt"));
  EXPECT_EQ(s.FormatVersion, 1);  // the object keeps its version; the file is version 2
  const std::string text = ReadFile(dir.file("a.txt"));
  const std::string head =
      "VERSION_FORMATO_SERIES:\t2\r\n3\r\n1958\t3\t29\t12\t5\t59\r\n 7.30500000000000E+002\r\n40\r\n12\r\nxyx\r\n"
      "caudal\tlluvia\tH_4\r\n1\t 2.50000000000000E+001\t-1.11100000000000E+003\t 0.00000000000000E+000\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const auto lines = testutil::Lines(text);
  ASSERT_EQ(lines.size(), 8u + 40u);
  size_t crlf = 0;
  // Counts CR LF pairs. Finding 48 pairs and also 48 LFs, for 8 header lines and 40 rows, proves
  // that no line ends in a bare LF.
  for (size_t i = 0; i + 1 < text.size(); ++i) crlf += text[i] == '\r' && text[i + 1] == '\n';
  EXPECT_EQ(crlf, 48u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 48);

  const TSeriesDeDatos b = TSeriesDeDatos::LoadFromFile(dir.file("a.txt"));
  EXPECT_EQ(b.FormatVersion, 2);
  EXPECT_EQ(b.NSeries, s.NSeries);
  EXPECT_EQ(b.StartDate, s.StartDate);
  EXPECT_EQ(b.HoursBetweenSamples, s.HoursBetweenSamples);
  EXPECT_EQ(b.NPoints, s.NPoints);
  EXPECT_EQ(b.PointsPerCycle, s.PointsPerCycle);
  EXPECT_EQ(b.Names, s.Names);
  EXPECT_EQ(b.SeriesTypes, s.SeriesTypes);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 1; j <= s.NPoints; ++j) {
      const double x = s.Series[i].Get(j), y = b.Series[i].Get(j);
      // Rounding to 15 digits moves a value by at most half a unit of the last one, 5e-15 relative
      // to a leading 1. For 0 and for 4.9e-324 the bound itself is 0, so these must come back
      // exactly.
      EXPECT_LE(std::fabs(x - y), 5e-15 * std::fabs(x)) << i << " " << j;  // 15 significant digits
    }
  TSeriesDeDatos c = b;
  c.WriteToFile(dir.file("b.txt"));
  // What was rounded once must not drift: a 15-digit decimal read into a double prints as the same
  // 15 digits. The texts also agree because the first file was already written as version 2.
  EXPECT_EQ(ReadFile(dir.file("b.txt")), text);
}

TEST(SeriesFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
  ClearFloatingPoint();
  TempDir dir;
  const std::string name = dir.file("s.txt");
  TSeriesDeDatos s = Sample();
  s.WriteToFile(name);
  const std::string before = ReadFile(name);

  TSeriesDeDatos bad = Sample();
  // Point 30 of 40, so the header and 29 good rows come before the value that fails. The infinity
  // below replaces the NaN in the same place, so each call meets a single bad value.
  bad.Series[1][30] = std::nan("");
  EXPECT_THROW_MSG(bad.WriteToFile(name), EMathError, "Invalid floating point operation");
  bad.Series[1][30] = INFINITY;
  EXPECT_THROW_MSG(bad.WriteToFile(name), EMathError, "Floating point overflow");
  ClearFloatingPoint();
  TSeriesDeDatos unbacked = Sample();
  // The count is raised while names, types and vectors still hold three, so the write must stop
  // with a range error and not read past them.
  unbacked.NSeries = 4;  // no fourth series
  EXPECT_THROW_MSG(unbacked.WriteToFile(name), ERangeError, "Range check error");
  // Starts again from a sound sample; with NSeries still 4 the next failure would not show that
  // NPoints is checked.
  unbacked = Sample();
  unbacked.NPoints = 41;  // the vectors hold 40
  EXPECT_THROW_MSG(unbacked.WriteToFile(name), ERangeError, "Range check error");

  EXPECT_EQ(ReadFile(name), before);
  // Sample leaves FileName empty, so this shows that a failed write does not record its target.
  EXPECT_EQ(bad.FileName, "");
  EXPECT_EQ(StandardFormatsDepth(), 0);
  std::vector<std::string> entries;
  // The directory was created for this test, so anything besides s.txt would be a leftover of one
  // of the four failed writes.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries.push_back(e.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{"s.txt"});

  const std::string nodir = dir.file("no_existe/s.txt");
  // The message must give the name the caller passed, not that of a temporary file.
  EXPECT_THROW_MSG(s.WriteToFile(nodir), EInOutError, "No puedo abrir el archivo: " + nodir);
  EXPECT_THROW_MSG(s.WriteToFile(dir.path()), EInOutError, "No puedo abrir el archivo: " + dir.path());
  EXPECT_EQ(s.FileName, name);
}

TEST(SeriesFile, EveryTruncationLoadsOrFailsWithALineError) {
  TempDir dir;
  TSeriesDeDatos s = Sample();
  s.NPoints = 4;
  for (auto& v : s.Series) v.Resize(4);
  s.WriteToFile(dir.file("small.txt"));
  const std::string text = ReadFile(dir.file("small.txt"));
  ASSERT_NO_THROW(TSeriesDeDatos::LoadFromText(text, "f"));
  // Finds the line break before label 4 and skips its two characters, giving the offset where the
  // last row starts. The NPoints line is also a 4, but CR follows it and not a tab, so it does not
  // match.
  const size_t lastRow = text.rfind("\r\n4\t") + 2;
  for (size_t len = 0; len < text.size(); ++len) {
    const std::string cut = text.substr(0, len);
    const int64_t linesInCut = std::count(cut.begin(), cut.end(), '\n') + 1;
    try {
      const TSeriesDeDatos t = TSeriesDeDatos::LoadFromText(cut, "f");
      // Only a cut inside the last row's final value can still load.
      EXPECT_GT(len, lastRow) << len;
      EXPECT_EQ(t.NPoints, 4);
    } catch (const Exception& e) {
      const std::string msg = e.what();
      ASSERT_EQ(msg.rfind(kLineError, 0), 0u) << len << ": " << msg;
      // std::stoll stops at the first character that is not a digit, so the row counts that may
      // follow do not disturb the number.
      const int64_t line = std::stoll(msg.substr(kLineError.size()));
      EXPECT_GE(line, 1) << len;
      // The extra line is needed when the data stop without an LF: a cut holding just the version
      // line has no LF and counts as 1, yet the missing line is 2.
      EXPECT_LE(line, linesInCut + 1) << len;
      const std::string plain = kLineError + std::to_string(line);
      if (msg != plain) {
        EXPECT_EQ(msg.rfind(plain + " (el archivo tiene ", 0), 0u) << len << ": " << msg;
      }
    }
    EXPECT_EQ(StandardFormatsDepth(), 0);
  }
}

}  // namespace

TEST(SeriesFile, StartDatesThatDoNotExistAreRefused) {
  testutil::TempDir dir;
  // The literal is split after \xED because a hex escape takes in all the hex digits that follow,
  // and the next letter, "a", is one.
  const std::string bad = "Error leyendo l\xEDnea: 3 (fecha inicial inexistente: a\xF1o 1 a 9999, mes 1 a 12, d\xED"
                          "a del mes, hora 0 a 23, minuto y segundo 0 a 59)";
  // The cases sit on the edges: February 29 is refused in 2001 but accepted in 2000, a leap year
  // because 400 divides it; hour 24 is refused while 23:59:59 passes; year 0 is below the first
  // allowed.
  struct Case {
    const char* start;
    bool valid;
  } cases[] = {
      {"99999\t99\t99\t99\t99\t99", false}, {"2001\t13\t1\t0\t0\t0", false}, {"2001\t2\t29\t0\t0\t0", false},
      {"2000\t2\t29\t0\t0\t0", true},       {"2001\t1\t1\t24\t0\t0", false}, {"2001\t1\t1\t23\t59\t59", true},
      {"2001\t1\t1\t0\t60\t0", false},      {"0\t1\t1\t0\t0\t0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const std::string file = dir.file("s.txt");
    // The date is the third line, which is the line in the expected message. The rest of the file
    // is valid, so the date alone decides the outcome.
    testutil::WriteFile(file, std::string("VERSION_FORMATO_SERIES:\t2\r\n1\r\n") + c.start +
                                  "\r\n730\r\n2\r\n12\r\nx\r\nS\r\n1\t1\r\n2\t2\r\n");
    if (c.valid)
      EXPECT_EQ(tamboril::TSeriesDeDatos::LoadFromFile(file).NPoints, 2);
    else
      EXPECT_THROW_MSG(tamboril::TSeriesDeDatos::LoadFromFile(file), tamboril::Exception, bad);
  }
}
