// CSV import and export: a table as pandas writes it becomes the expected
// series file and comes back; bad tables fail at their line and column.
#include "commands/csv_files.h"

#include <chrono>
#include <cstdio>

#include "model/series_file.h"
#include "testutil.h"

using namespace tamboril;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Puts a CR before each LF, so expected texts can be written with plain "\n" and still compare
// byte for byte with files whose lines end in CR LF. The input must hold no CR of its own: "\r\n"
// would become "\r\r\n".
std::string Crlf(const std::string& lf) {
  std::string s;
  for (char c : lf) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

// Goes through the disk both ways: writes the text to t.csv, imports it to t.txt and loads that
// file again, so the checks see what a reader of the series file would get. Only CsvFile and
// Output of `p` are replaced; its other options reach the import. Each call overwrites both files,
// and t.txt stays in `d` for a test that wants to export it afterwards.
TSeriesDeDatos Import(const TempDir& d, const std::string& csv, TCsvImportParams p = {}) {
  WriteFile(d.file("t.csv"), csv);
  p.CsvFile = d.file("t.csv");
  p.Output = "t.txt";
  ImportarCsv(p, testutil::InDir(d.path()));
  return TSeriesDeDatos::LoadFromFile(d.file("t.txt"));
}

}  // namespace

// df.to_csv() of a monthly DatetimeIndex named "fecha" with a NaN (empty
// cell) and a month (2001-04) dropped.
TEST(CsvFiles, PandasMonthlyTableRoundTrip) {
  TempDir d;
  const std::string pandas =
      "fecha,nino,soi\n"
      "2001-01-01,25.3,-0.5\n"
      "2001-02-01,26.12,\n"
      "2001-03-01,27.0,1.25\n"
      "2001-05-01,27.5,0.0\n"
      "2001-06-01,1e-05,-12.75\n";
  WriteFile(d.file("p.csv"), pandas);
  TCsvImportParams p;
  p.CsvFile = d.file("p.csv");
  p.Output = "p.txt";
  ImportarCsv(p, testutil::InDir(d.path()));
  // Five rows give six points: the absent April is filled in as point 4. The empty soi cell of
  // February and both April cells hold -1111, the missing value. The step is 730 hours, a twelfth
  // of a year of 365 days, although the real months differ in length.
  EXPECT_EQ(ReadFile(d.file("p.txt")),
            Crlf("VERSION_FORMATO_SERIES:\t2\n"
                 "2\n"
                 "2001\t1\t1\t0\t0\t0\n"
                 " 7.30000000000000E+002\n"
                 "6\n"
                 "12\n"
                 "xx\n"
                 "nino\tsoi\n"
                 "1\t 2.53000000000000E+001\t-5.00000000000000E-001\n"
                 "2\t 2.61200000000000E+001\t-1.11100000000000E+003\n"
                 "3\t 2.70000000000000E+001\t 1.25000000000000E+000\n"
                 "4\t-1.11100000000000E+003\t-1.11100000000000E+003\n"
                 "5\t 2.75000000000000E+001\t 0.00000000000000E+000\n"
                 "6\t 1.00000000000000E-005\t-1.27500000000000E+001\n"));

  // The export starts from the file just written, so an error in either direction shows up in the
  // final text. Each -1111 must come back as an empty cell and not as a number.
  TCsvExportParams e;
  e.SeriesFile = d.file("p.txt");
  e.Output = "back.csv";
  ExportarCsv(e, testutil::InDir(d.path()));
  // The same table, the missing month now a row of empty cells; pandas
  // writes 27.0 and 0.0 where the shortest form is 27 and 0.
  EXPECT_EQ(ReadFile(d.file("back.csv")),
            Crlf("fecha,nino,soi\n"
                 "2001-01-01,25.3,-0.5\n"
                 "2001-02-01,26.12,\n"
                 "2001-03-01,27,1.25\n"
                 "2001-04-01,,\n"
                 "2001-05-01,27.5,0\n"
                 "2001-06-01,1e-05,-12.75\n"));
}

TEST(CsvFiles, StepAndSeasonInferred) {
  // `npoints` counts the filled gaps as well as the rows. In the first case the steps are 7 and 14
  // days, so the step is 168 hours and the three rows span 4 points. Month ends count as monthly:
  // 31 January, 29 February and 30 April give 730 hours and 4 points, March being missing. In the
  // case with offsets both times reduce to UTC, 00:00 and 01:00, one hour apart and not two.
  struct Case {
    const char* rows;
    double hours;
    int ppc;
    int npoints;
  } cases[] = {
      {"2000-01-03,1\n2000-01-10,2\n2000-01-24,3\n", 168, 52, 4},
      {"2000-01-01,1\n2000-01-02,2\n", 24, 365, 2},
      {"2000-01-01T00:00Z,1\n2000-01-01T01:00Z,2\n2000-01-01T03:00Z,3\n", 1, 8760, 4},
      // the same hours across a change of offset
      {"2000-03-26 01:00:00+01:00,1\n2000-03-26 03:00:00+02:00,2\n", 1, 8760, 2},
      {"2000-01-31,1\n2000-02-29,2\n2000-04-30,3\n", 730, 12, 4},
      {"2000-01,1\n2000-04,2\n2000-10,3\n", 2190, 4, 4},
      {"1990,1\n1991,2\n1995,3\n", 8760, 1, 6},
  };
  TempDir d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const TSeriesDeDatos s = Import(d, std::string("t,x\n") + c.rows);
    EXPECT_EQ(s.HoursBetweenSamples, c.hours);
    EXPECT_EQ(s.PointsPerCycle, c.ppc);
    EXPECT_EQ(s.NPoints, c.npoints);
  }
  // Points per cycle given by the caller win over inference: a year would hold 26280 steps of 20
  // minutes, yet the file must say 24.
  TCsvImportParams p;
  p.PointsPerCycle = 24;
  EXPECT_EQ(Import(d, "t,x\n2000-01-01 00:00,1\n2000-01-01 00:20,2\n", p).PointsPerCycle, 24);
}

TEST(CsvFiles, QuotingNamesAndEuropeanNumbers) {
  TempDir d;
  TCsvImportParams p;
  p.Delimiter = ';';
  p.Decimal = ',';
  // One table joins several traps: a UTF-8 byte order mark before a quoted header, the delimiter
  // inside a quoted name, decimal commas with and without quotes, CR LF line ends and a blank line
  // at the end, which must not count as a row.
  const TSeriesDeDatos s = Import(d,
                                  "\xEF\xBB\xBF\"fecha\";\"caudal; m3/s\";\"Ni\xC3\xB1o 3,4\"\r\n"
                                  "2000-01-01;\"1,5\";NA\r\n"
                                  "2000-01-08;-2,25;3\r\n\r\n",
                                  p);
  ASSERT_EQ(s.NSeries, 2);
  // The semicolon and the space each become an underscore, hence two in a row.
  EXPECT_EQ(s.Names[0], "caudal__m3/s");
  // The two UTF-8 bytes of the accented letter become the single Latin-1 byte F1 in memory; the
  // export below turns it back into UTF-8.
  EXPECT_EQ(s.Names[1], "Ni\xF1o_3_4");
  // Series are indexed from 0 but their points from 1, so [0][1] is the first row of the first
  // series.
  EXPECT_EQ(s.Series[0][1], 1.5);
  EXPECT_EQ(s.Series[0][2], -2.25);
  EXPECT_EQ(s.Series[1][1], -1111);

  // Exports the t.txt that Import left behind. The underscores stay in the names, since the series
  // file no longer knows which characters they replaced.
  TCsvExportParams e;
  e.SeriesFile = d.file("t.txt");
  e.Output = "e.csv";
  e.Delimiter = ';';
  e.Decimal = ',';
  ExportarCsv(e, testutil::InDir(d.path()));
  EXPECT_EQ(ReadFile(d.file("e.csv")),
            Crlf("fecha;caudal__m3/s;Ni\xC3\xB1o_3_4\n2000-01-01;1,5;\n2000-01-08;-2,25;3\n"));
}

TEST(CsvFiles, BadTablesNameLineAndColumn) {
  struct Case {
    const char* csv;
    const char* where;
  } cases[] = {
      {"f,a,b\n2000-01-01,1,2\n2000-02-01,3\n", "l\xEDnea 3, columna 3: la fila tiene 2 campos y la cabecera 3"},
      {"f,a\n2000-01-01,1\n2000-13-01,2\n",
       "l\xEDnea 3, columna 1: fecha no reconocida \"2000-13-01\" (se espera AAAA, AAAA-MM, AAAA-MM-DD, "
       "AAAA-MM-DD HH:MM o AAAA-MM-DD HH:MM:SS, con T o un espacio antes de la hora y, tras ella, Z o un desfase como "
       "+01:00 si se quiere)"},
      {"f,a\n2000-01-01,1\n01/02/2000,2\n",
       "l\xEDnea 3, columna 1: fecha no reconocida \"01/02/2000\" (se espera AAAA, AAAA-MM, AAAA-MM-DD, "
       "AAAA-MM-DD HH:MM o AAAA-MM-DD HH:MM:SS, con T o un espacio antes de la hora y, tras ella, Z o un desfase como "
       "+01:00 si se quiere)"},
      {"f,a\n2000-01-01,1\n2000-01-08,2\n2000-01-18,3\n",
       "l\xEDnea 4, columna 1: espaciado irregular: 240 horas desde la fila anterior, que no es m\xFAltiplo del paso de "
       "168 horas"},
      {"f,a\n2000-01-08,1\n2000-01-01,2\n", "l\xEDnea 3, columna 1: la fecha 2000-01-01 no es posterior a la de la fila anterior"},
      {"f,a,b\n2000-01-01,1,2\n2000-02-01,3,alto\n", "l\xEDnea 3, columna 3: valor no num\xE9rico \"alto\""},
      {"f,a,b\n2000-01-01,1,2\n2000-02-01,3,2,5\n", "l\xEDnea 3, columna 4: la fila tiene 4 campos y la cabecera 3"},
      {"f,a\n2000-01-01,1\n2000-02-01,3\"x\"\n", "l\xEDnea 3, columna 2: comillas mal formadas"},
      {"f,a\n2000-01-01,1\n2000-02-01,\"3\n", "l\xEDnea 4, columna 2: comillas sin cerrar al final del archivo"},
      {"fecha;a\n2000-01-01;1,5\n2000-02-01;3\n",
       "l\xEDnea 1, columna 1: la cabecera necesita una columna de fechas y al menos una serie (los campos parecen "
       "separados por \";\": use --delimiter ';' y, si hace falta, --decimal ',')"},
      {"f,a\n2000-01-01,1\n", "l\xEDnea 2, columna 1: se necesitan al menos dos filas de datos para deducir el paso"},
      // a year typed wrongly: 70 million hours
      {"f,a\n2000-01-01 00:00,1\n2000-01-01 01:00,2\n9999-01-01 00:00,3\n",
       "l\xEDnea 4, columna 1: las fechas abarcan 70117801 pasos, demasiados para 1 serie"},
      {"f,a\n2000-01-01 00:00,1\n2000-01-01 00:07,2\n",
       "l\xEDnea 3, columna 1: no puedo deducir los puntos por ciclo de un paso de 0.1166666667 horas: ind\xEDquelos con "
       "--points-per-cycle"},
  };
  TempDir d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    WriteFile(d.file("bad.csv"), c.csv);
    TCsvImportParams p;
    p.CsvFile = d.file("bad.csv");
    EXPECT_THROW_MSG(ImportarCsv(p, testutil::InDir(d.path())), Exception, "Error en el CSV " + d.file("bad.csv") + ", " + c.where);
    // The import must fail before it creates its output, so a refused table leaves no bad.txt.
    EXPECT_FALSE(testutil::Exists(d.file("bad.txt")));
  }
}

// A gap far larger than the rows around it, and a NUL byte, are refused
// with the file's name and the counts.
TEST(CsvFiles, TablesThatAreMostlyGapsOrNotTextAreRefused) {
  // `csv` is a std::string because a const char* would end at the NUL byte. The length 31 in that
  // case counts the text up to and including the NUL; the rest is appended after it.
  struct Case {
    std::string csv;
    // Missing rows allowed for each row present. With 1, the second table fails: 3 to 8 January
    // are 6 missing days for 3 rows, a ratio of 2.
    int64_t maxGapRatio;
    std::string where;
  } cases[] = {
      {"f,a,b\n2000-01-01,1,2\n2000-01-02,3,4\n9999-12-31,5,6\n", 100,
       "l\xEDnea 4, columna 1: las fechas dejan 2921937 filas faltantes para 3 presentes, m\xE1s de 100 por fila "
       "presente: si son correctas, ind\xEDquelo con --max-gap-ratio"},
      {"f,a\n2000-01-01,1\n2000-01-02,2\n2000-01-09,3\n", 1,
       "l\xEDnea 4, columna 1: las fechas dejan 6 filas faltantes para 3 presentes, m\xE1s de 1 por fila presente: si "
       "son correctas, ind\xEDquelo con --max-gap-ratio"},
      {std::string("f,a\r\n2000-01-01,1\r\n2000-01-02,\0", 31) + "2\r\n", 100,
       "l\xEDnea 3, columna 2: hay un byte NUL: no es un archivo de texto"},
  };
  TempDir d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    WriteFile(d.file("bad.csv"), c.csv);
    TCsvImportParams p;
    p.CsvFile = d.file("bad.csv");
    p.MaxGapRatio = c.maxGapRatio;
    EXPECT_THROW_MSG(ImportarCsv(p, testutil::InDir(d.path())), Exception, "Error en el CSV " + d.file("bad.csv") + ", " + c.where);
    EXPECT_FALSE(testutil::Exists(d.file("bad.txt")));
  }
  // Exactly at the bound (6 missing for 3 present, twice) the table is taken.
  TCsvImportParams p;
  p.MaxGapRatio = 2;
  EXPECT_EQ(Import(d, "f,a\n2000-01-01,1\n2000-01-02,2\n2000-01-09,3\n", p).NPoints, 9);
}

namespace {

// An hourly table of `n` rows, CR LF and LF line ends in turn, every third
// cell of "b" quoted, some cells NA and every 1000th row missing; value(r)
// is the cell of "a" on the r-th hour.
double HourValue(int64_t r) { return static_cast<double>(r) * 0.25 - 7; }

std::vector<std::string> HourlyRows(int64_t n) {
  using namespace std::chrono;
  std::vector<std::string> rows{"fecha,a,\"b, m3/s\""};
  char date[32];
  for (int64_t r = 0; r < n; ++r) {
    // Leaves out hours 999, 1999 and so on, which the import must fill as missing. From there on a
    // row's index no longer equals its hour plus one.
    if (r % 1000 == 999) continue;
    const year_month_day ymd{sys_days{year{2000} / 1 / 1} + days{r / 24}};
    std::snprintf(date, sizeof date, "%04d-%02u-%02u %02d:00", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(r % 24));
    // The quotes are added after the choice of NA, so both forms occur: hour 7 gives a bare NA and
    // hour 507 a quoted one.
    std::string b = r % 500 == 7 ? "NA" : std::to_string(r);
    if (r % 3 == 0) b = "\"" + b + "\"";
    // std::to_string prints six decimals, which is exact here because the values are multiples of
    // 0.25; the test can therefore compare with EXPECT_EQ.
    rows.push_back(std::string(date) + "," + std::to_string(HourValue(r)) + "," + b);
  }
  return rows;
}

// Rows with an even index, the header among them, end in LF and the others in CR LF. The last row
// gets a line end too.
std::string Joined(const std::vector<std::string>& rows) {
  std::string t;
  for (size_t i = 0; i < rows.size(); ++i) t += rows[i] + (i % 2 ? "\r\n" : "\n");
  return t;
}

}  // namespace

// A table of several megabytes is parsed in pieces on every thread: the
// series and every error (its line and column) are those of one thread.
TEST(CsvFiles, PiecesParsedAtOnceGiveWhatOneThreadGives) {
  // The 5 less keeps the last hour, 299994, in the table. With 300000 the last one, 299999, would
  // be a dropped row and the series would end one point short of n.
  const int64_t n = 300000 - 5;  // about 11 MB: read in blocks and parsed in pieces
  TempDir d;
  const std::vector<std::string> rows = HourlyRows(n);
  std::vector<TSeriesDeDatos> got;
  for (int32_t threads : {1, 8}) {
    testutil::PoolScope scope(threads);
    TCsvImportParams p;
    p.PointsPerCycle = 24;
    got.push_back(Import(d, Joined(rows), p));
  }
  ASSERT_EQ(got[0].NPoints, n);
  // 97 shares no factor with 3000, the period of the pattern of gaps, NA and quotes, and the 3093
  // hours visited are enough to meet each position in it.
  for (int64_t r = 0; r < n; r += 97) {
    const bool missing = r % 1000 == 999;
    EXPECT_EQ(got[0].Series[0][static_cast<int32_t>(r + 1)], missing ? -1111 : HourValue(r));
    EXPECT_EQ(got[0].Series[1][static_cast<int32_t>(r + 1)], missing || r % 500 == 7 ? -1111 : static_cast<double>(r));
  }
  EXPECT_EQ(got[0].Names, got[1].Names);
  EXPECT_EQ(got[0].Names[1], "b__m3/s");
  for (size_t i = 0; i < 2; ++i)
    for (int32_t k = 1; k <= n; ++k) ASSERT_EQ(got[0].Series[i][k], got[1].Series[i][k]) << i << " " << k;

  // Each fault placed deep in the table, and what it must say; the row at
  // index i starts on line i + 1.
  struct Fault {
    // `row` indexes `rows`, where 0 is the header. A cell with a line break inside is reported at
    // the line where its row starts, but an unclosed quote at the end of the file.
    size_t row;
    std::string text;
    std::string where;
  };
  // The first 16 characters are the date and hour. Keeping the row's own date leaves the time
  // order intact, so the fault under test is the only one.
  auto dateOf = [&](size_t i) { return rows[i].substr(0, 16); };
  const size_t last = rows.size() - 1;
  const Fault faults[] = {
      {60000, "2000-01-01 00:00,1,2", "l\xEDnea 60001, columna 1: la fecha 2000-01-01 00:00 no es posterior a la de la fila anterior"},
      {50000, dateOf(50000) + ",1", "l\xEDnea 50001, columna 3: la fila tiene 2 campos y la cabecera 3"},
      {70000, dateOf(70000) + ",1,\"2\n3\"", "l\xEDnea 70001, columna 3: valor no num\xE9rico \"2\n3\""},
      {last, dateOf(last) + ",1,\"2", "l\xEDnea " + std::to_string(rows.size() + 1) +
                                         ", columna 3: comillas sin cerrar al final del archivo"},
      {40000, dateOf(40000) + ",1,2\"", "l\xEDnea 40001, columna 3: comillas mal formadas"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.text);
    // A fresh copy for each fault, so that no earlier one is reported in its place.
    std::vector<std::string> bad = rows;
    bad[f.row] = f.text;
    WriteFile(d.file("bad.csv"), Joined(bad));
    for (int32_t threads : {1, 8}) {
      testutil::PoolScope scope(threads);
      TCsvImportParams p;
      p.CsvFile = d.file("bad.csv");
      p.PointsPerCycle = 24;
      EXPECT_THROW_MSG(ImportarCsv(p, testutil::InDir(d.path())), Exception,
                       "Error en el CSV " + d.file("bad.csv") + ", " + f.where);
    }
  }
}
