// Outputs that never clobber and inputs that never run away, through
// tamboril-cli: links planted at the temporary and the final names, a full
// disk (a file-size limit), an output that is an input, and hostile inputs
// (NUL bytes, an endless line, a device). Every case checks the exit status
// and the message, that no file outside the output directory changed, that
// the earlier outputs are as they were (or, for a command that succeeds,
// replaced whole), and that no temporary file remains. Then the signals and
// the clearing of temporary files left by runs that were killed.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"
#include "text/text_file.h"

using testutil::ReadFile;
using testutil::RunCli;
using testutil::SourcePath;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::string>;  // relative path -> bytes ("->target" for a link)

Snapshot Take(const std::string& root) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.is_symlink())
      s[rel] = "->" + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      s[rel] = ReadFile(e.path().string());
  }
  return s;
}

bool LooksTemporary(const std::string& rel) {
  const std::string name = fs::path(rel).filename().string();
  return tamboril::IsTemporaryFileName(name) || name.find(".tmp") != std::string::npos;
}

std::string Co2() { return ReadFile(SourcePath("examples/co2_semanal.txt")); }

struct Case {
  const char* what;
  std::string setup;                 // shell text run in the root directory before the snapshot
  std::string prefix;                // shell text before the program, run in the root directory
  std::vector<std::string> args;     // after "-C out"; "@" stands for the root directory
  int status;
  std::string message;               // a part of standard error
  std::set<std::string> replaced;    // files of out/ the command may write or replace
};

std::vector<Case> Cases() {
  std::vector<Case> c;
  // Temporary names: the old predictable one and one of the new form, both
  // planted as links to a file outside; exec keeps the shell's pid.
  c.push_back({"links at the temporary names", "",
               "ln -s ../outside/victim.txt out/hurst.xlt.tmp$$; "
               "ln -s ../outside/victim.txt out/hurst.xlt.tamboril$$-AAAAAA; exec ",
               {"hurst", "in/co2.txt"}, 0, "File written: out/hurst.xlt", {"hurst.xlt"}});
  c.push_back({"a link at the final name", "ln -sf ../outside/victim.txt out/autoco.xlt", "",
               {"autoco", "in/co2.txt"}, 0, "File written: out/autoco.xlt", {"autoco.xlt"}});
  // A full disk: ulimit -f counts blocks of 512 bytes.
  c.push_back({"a full disk while writing a table", "", "ulimit -f 8; ", {"autoco", "in/co2.txt"}, 1,
               "Error de entrada/salida en \"autoco.xlt\": File too large", {}});
  c.push_back({"a full disk while writing the model", "", "ulimit -f 300; ", {"identify", "in/co2.txt"}, 1,
               "Error de entrada/salida en \"SintetizadorCEGH.txt\": File too large",
               {"series_gaussianas.xlt", "Matriz_XXt.xlt", "btb.xlt"}});
  c.push_back({"a full disk while writing synthetic series", "", "ulimit -f 20; ",
               {"synthesize", "--cycles", "50", "-o", "sint.txt", "out/SintetizadorCEGH.txt"}, 1,
               "File too large", {}});
  // Outputs that are inputs.
  c.push_back({"validate onto its history", "", "",
               {"validate", "-o", "@/in/nino.txt", "in/nino.txt", "out/SintetizadorCEGH.txt"}, 1,
               "es el mismo archivo que la entrada", {}});
  c.push_back({"synthesize onto the file it continues", "", "",
               {"synthesize", "--from", "in/nino.txt", "-o", "@/in/nino.txt", "out/SintetizadorCEGH.txt"}, 1,
               "es el mismo archivo que la entrada", {}});
  c.push_back({"synthesize through a link to its input", "ln -s ../in/nino.txt out/enlace.txt", "",
               {"synthesize", "--from", "in/nino.txt", "-o", "enlace.txt", "out/SintetizadorCEGH.txt"}, 1,
               "es el mismo archivo que la entrada", {}});
  c.push_back({"identify a series file named as the model", "cp in/co2.txt out/SintetizadorCEGH.txt", "",
               {"identify", "out/SintetizadorCEGH.txt"}, 1, "No se escribe SintetizadorCEGH.txt", {}});
  // Hostile inputs.
  c.push_back({"a file of NUL bytes", "head -c 3000000 /dev/zero > in/nul.txt", "", {"hurst", "in/nul.txt"}, 1,
               "Error leyendo l\xC3\xADnea: 1", {}});
  c.push_back({"a NUL byte inside a data row",
               "head -c 2000 in/co2.txt > in/n.txt; printf '\\000' >> in/n.txt; tail -c +2001 in/co2.txt >> in/n.txt", "",
               {"hurst", "in/n.txt"}, 1, "Error leyendo l\xC3\xADnea: ", {}});
  c.push_back({"a line longer than the line bound",
               "head -c 1700 in/co2.txt > in/l.txt; head -c 70000000 /dev/zero | tr '\\000' ' ' >> in/l.txt", "",
               {"hurst", "in/l.txt"}, 1, "Error leyendo l\xC3\xADnea: ", {}});
  c.push_back({"a sound file followed by NUL bytes", "cp in/co2.txt in/t.txt; head -c 5000000 /dev/zero >> in/t.txt", "",
               {"hurst", "in/t.txt"}, 0, "File written: out/hurst.xlt", {"hurst.xlt"}});
  c.push_back({"hurst of /dev/zero", "", "", {"hurst", "/dev/zero"}, 1, "No puedo abrir el archivo: /dev/zero", {}});
  c.push_back({"load of /dev/zero", "", "", {"load", "/dev/zero"}, 1, "No puedo abrir el archivo: /dev/zero", {}});
  c.push_back({"weibull of /dev/zero", "", "", {"weibull", "/dev/zero"}, 1, "/dev/zero", {}});
  c.push_back({"a series file through a pipe", "mkfifo in/fifo", "{ cat in/co2.txt > in/fifo & }; ",
               {"hurst", "in/fifo"}, 0, "File written: out/hurst.xlt", {"hurst.xlt"}});
  return c;
}

class OutputPlaces : public testing::TestWithParam<Case> {};

TEST_P(OutputPlaces, NothingClobberedNothingLeft) {
  const Case& c = GetParam();
  TempDir root;
  for (const char* d : {"in", "out", "outside"}) fs::create_directory(root.file(d));
  WriteFile(root.file("in/co2.txt"), Co2());
  WriteFile(root.file("in/nino.txt"), ReadFile(SourcePath("examples/nino34/serieNino34.txt")));
  WriteFile(root.file("outside/victim.txt"), "precioso\r\n");
  // Earlier outputs, among them a model to synthesise from.
  const std::string model = ReadFile(SourcePath("examples/nino34/SintCEGH-mensual-nino34-fo1.txt"));
  WriteFile(root.file("out/SintetizadorCEGH.txt"), model);
  for (const char* name : {"hurst.xlt", "autoco.xlt", "series_gaussianas.xlt", "sint.txt"})
    WriteFile(root.file(std::string("out/") + name), std::string("anterior ") + name + "\r\n");
  // The model's cache, so that loading it changes nothing.
  ASSERT_EQ(RunCli({"weibull", "out/SintetizadorCEGH.txt"}, root.path()).status, 0);
  fs::remove(root.file("weibullizator.xlt"));
  if (!c.setup.empty()) {
    ASSERT_EQ(std::system(("cd '" + root.path() + "' && " + c.setup).c_str()), 0);
  }
  const Snapshot before = Take(root.path());

  std::vector<std::string> args = {"-C", "out"};
  for (const std::string& a : c.args) args.push_back(a.rfind("@", 0) == 0 ? root.path() + a.substr(1) : a);
  const auto r = RunCli(args, root.path(), c.prefix);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;

  const Snapshot after = Take(root.path());
  for (const auto& [rel, bytes] : after) {
    // Links planted by the case before the program ran are not its files.
    if (before.count(rel) || bytes.rfind("->", 0) == 0) continue;
    EXPECT_FALSE(LooksTemporary(rel)) << "temporary file left: " << rel;
    // New files: only the outputs the command may write.
    EXPECT_TRUE(rel.rfind("out/", 0) == 0 && c.replaced.count(rel.substr(4))) << "unexpected file " << rel;
  }
  for (const auto& [rel, bytes] : before) {
    const bool mayChange = rel.rfind("out/", 0) == 0 && c.replaced.count(rel.substr(4));
    if (mayChange) continue;
    ASSERT_TRUE(after.count(rel)) << rel << " was removed";
    EXPECT_TRUE(after.at(rel) == bytes) << rel << " was changed";
  }
  // What the command wrote is whole: a replaced table is no longer the
  // earlier one and no link was written through.
  EXPECT_EQ(ReadFile(root.file("outside/victim.txt")), "precioso\r\n");
  if (c.status == 0)
    for (const std::string& name : c.replaced) {
      const fs::path p = root.file("out/" + name);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << name;
      EXPECT_EQ(ReadFile(p.string()).find("anterior"), std::string::npos) << name;
    }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string n = info.param.what;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Cli, OutputPlaces, testing::ValuesIn(Cases()), CaseName);

// SIGINT and SIGTERM while a large output is being written: the program
// ends with 128 + the signal, the temporary file is gone and the earlier
// output is whole.
TEST(CliSignals, InterruptedWriteLeavesNoTemporary) {
  for (const auto& [sig, status] : {std::pair{"INT", 130}, std::pair{"TERM", 143}}) {
    SCOPED_TRACE(sig);
    TempDir root;
    WriteFile(root.file("m.txt"), ReadFile(SourcePath("examples/nino34/SintCEGH-mensual-nino34-fo1.txt")));
    WriteFile(root.file("sint.txt"), "anterior\r\n");
    // The program runs in the background (with SIGINT back to its default,
    // which a shell sets aside for background jobs); as soon as its
    // temporary file shows, the signal is sent and its exit status printed.
    const std::string script = std::string("{ env --default-signal=INT ") + TAMBORIL_CLI_PATH +
                               " synthesize --cycles 400000 -o sint.txt m.txt 2>/dev/null & p=$!; "
                               "while ! ls | grep -q tamboril; do kill -0 $p 2>/dev/null || break; done; "
                               "kill -" + sig + " $p; wait $p; echo status=$?; } > rc.txt; ";
    const auto r = RunCli({"--help"}, root.path(), script);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(root.file("rc.txt")), "status=" + std::to_string(status) + "\n");
    EXPECT_TRUE(ReadFile(root.file("sint.txt")) == "anterior\r\n");
    for (const auto& e : fs::directory_iterator(root.path()))
      EXPECT_FALSE(LooksTemporary(e.path().filename().string())) << e.path();
  }
}

// Standard output closed by its reader before the first report line: the
// command ends as an interrupted one (status 141, SIGPIPE's), its temporary
// files removed and the earlier outputs as they were.
TEST(CliSignals, ClosedStandardOutputEndsTheRunCleanly) {
  for (const char* variable : {"", "--variable"}) {
    SCOPED_TRACE(variable);
    TempDir root;
    WriteFile(root.file("co2.txt"), Co2());
    fs::create_directory(root.file("out"));
    WriteFile(root.file("out/SintetizadorCEGH.txt"), "anterior\r\n");
    // The reader of the pipe is gone before the program starts (SIGPIPE
    // back to its default, as a shell starts a pipeline's commands).
    const std::string script = std::string("{ exec 3>&1; python3 -c 'import os,subprocess,sys; r,w=os.pipe(); "
                                           "os.close(r); p=subprocess.Popen(sys.argv[1:], stdout=w, "
                                           "stderr=subprocess.DEVNULL); os.close(w); print(\"status=%d\" % p.wait())' ") +
                               TAMBORIL_CLI_PATH + " -C out identify " + variable + " co2.txt > rc.txt; } ; ";
    const auto r = RunCli({"--help"}, root.path(), script);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(root.file("rc.txt")), "status=141\n");
    EXPECT_TRUE(ReadFile(root.file("out/SintetizadorCEGH.txt")) == "anterior\r\n");
    for (const auto& e : fs::recursive_directory_iterator(root.path()))
      EXPECT_FALSE(LooksTemporary(e.path().filename().string())) << e.path();
  }
}

// A temporary file of a run that was killed is removed by a later run once
// its process is gone, whatever its age; those of a live process, and files
// not of our form, are left alone.
TEST(CliSignals, StaleTemporaryFilesAreCleared) {
  TempDir root;
  fs::create_directory(root.file("out"));
  WriteFile(root.file("co2.txt"), Co2());
  const std::string dead = std::to_string(4194303);  // above any pid in use
  const std::string live = std::to_string(::getpid());
  const std::string old1 = "out/hurst.xlt.tamboril" + dead + "-Ab12Cd";
  const std::string young = "out/autoco.xlt.tamboril" + dead + "-Zz99Yy";
  const std::string alive = "out/h2f.xlt.tamboril" + live + "-Qq00Ww";
  const std::string other = "out/notas.tamboril" + dead + "-x";  // not of our form
  for (const std::string& f : {old1, young, alive, other}) WriteFile(root.file(f), "resto");
  const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
  for (const std::string& f : {old1, alive, other}) fs::last_write_time(root.file(f), twoDaysAgo);
  const auto r = RunCli({"-C", "out", "hurst", "co2.txt"}, root.path());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& f : {old1, young}) EXPECT_FALSE(fs::exists(root.file(f))) << f;
  for (const std::string& f : {alive, other}) EXPECT_TRUE(fs::exists(root.file(f))) << f;
}

// Each command that writes names what it wrote, on one line; hurst also
// gives each series' slope, the same as its table.
TEST(CliWritten, FilesAndSlopesOnStandardError) {
  TempDir root;
  WriteFile(root.file("co2.txt"), Co2());
  const auto r = RunCli({"hurst", "co2.txt"}, root.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;  // without the warnings about gap marks
  for (const std::string& l : testutil::Lines(r.err))
    if (l.rfind("Aviso:", 0) != 0 && !l.empty()) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u) << r.err;
  const auto table = testutil::Lines(ReadFile(root.file("hurst.xlt")));
  for (int i = 1; i <= 2; ++i) {
    const auto f = testutil::Fields(table.at(static_cast<size_t>(i)));
    const std::string& l = lines[static_cast<size_t>(i - 1)];
    EXPECT_EQ(l.rfind("Hurst series " + std::to_string(i) + " " + (i == 1 ? "CO2" : "dCO2") + ": slope ", 0), 0u)
        << l;
    EXPECT_NEAR(std::stod(l.substr(l.rfind(' ') + 1)), std::stod(f.at(1)), 1e-5);
  }
  EXPECT_EQ(lines[2], "File written: hurst.xlt");

  const auto id = RunCli({"-C", ".", "identify", "co2.txt"}, root.path());
  ASSERT_EQ(id.status, 0) << id.err;
  EXPECT_NE(id.err.find("Files written: series_gaussianas.xlt Matriz_XXt.xlt btb.xlt SintetizadorCEGH.txt\n"),
            std::string::npos)
      << id.err;
}

}  // namespace
