// CSV import and export: a table as pandas writes it becomes the expected
// series file and comes back; bad tables fail at their line and column.
#include "commands/csv_files.h"

#include "model/series_file.h"
#include "testutil.h"

using namespace tamboril;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

std::string Crlf(const std::string& lf) {
  std::string s;
  for (char c : lf) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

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
  TCsvImportParams p;
  p.PointsPerCycle = 24;
  EXPECT_EQ(Import(d, "t,x\n2000-01-01 00:00,1\n2000-01-01 00:20,2\n", p).PointsPerCycle, 24);
}

TEST(CsvFiles, QuotingNamesAndEuropeanNumbers) {
  TempDir d;
  TCsvImportParams p;
  p.Delimiter = ';';
  p.Decimal = ',';
  const TSeriesDeDatos s = Import(d,
                                  "\xEF\xBB\xBF\"fecha\";\"caudal; m3/s\";\"Ni\xC3\xB1o 3,4\"\r\n"
                                  "2000-01-01;\"1,5\";NA\r\n"
                                  "2000-01-08;-2,25;3\r\n\r\n",
                                  p);
  ASSERT_EQ(s.NSeries, 2);
  EXPECT_EQ(s.Names[0], "caudal__m3/s");
  EXPECT_EQ(s.Names[1], "Ni\xF1o_3_4");
  EXPECT_EQ(s.Series[0][1], 1.5);
  EXPECT_EQ(s.Series[0][2], -2.25);
  EXPECT_EQ(s.Series[1][1], -1111);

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
    EXPECT_FALSE(testutil::Exists(d.file("bad.txt")));
  }
}
