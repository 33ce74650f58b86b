// Fuzz target of the command line's option parsing: the program's own main
// run on small fixtures (a series file and a model identified from it) in a
// private directory, with the arguments of the input, one per line. Every
// run ends with status 0, 1 or 2 and leaves no temporary file; anything
// else (a crash, an uncaught exception, undefined behaviour) aborts.
// Arguments that could reach outside the private directory (holding "/" or
// "..", or "-C") and the plot command (it starts another program) are not
// tried; numbers of more than one digit are not tried either, so that a
// run stays within the fuzzer's one-second limit under the sanitizers (a
// large count, such as 81 scenarios each synced to the disk, is a long run,
// not a parsing question).
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "text/temporary_files.h"

int TamborilCliMain(int argc, char** argv);

namespace {

using tamboril::fuzz::Fail;

int RunMain(std::vector<std::string> args) {
  args.insert(args.begin(), "tamboril-cli");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return TamborilCliMain(static_cast<int>(args.size()), argv.data());
}

// The fixtures, made once: "s.txt" (two weekly series of 120 points) and
// "m.txt" (an order-1 model of it); the outputs go to "out".
bool MakeFixtures() {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim {1 << 22, 1 << 22};
  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return false;
  const std::string& dir = tamboril::fuzz::PrivateDir();
  if (::chdir(dir.c_str()) != 0) return false;
  std::string s = "VERSION_FORMATO_SERIES:\t2\n2\n2000\t1\t2\t0\t0\t0\n 1.68E+002\n120\n12\nxx\nA\tB\n";
  uint32_t x = 12345;
  for (int t = 1; t <= 120; ++t) {
    x = x * 1103515245u + 12345u;
    s += std::to_string(t) + "\t" + std::to_string(10 + (x >> 20) % 97 / 10.0) + "\t" +
         std::to_string(5 + (x >> 8) % 89 / 10.0) + "\n";
  }
  tamboril::fuzz::WriteBytes("s.txt", s);
  ::mkdir("out", 0755);
  if (RunMain({"-C", "out", "identify", "s.txt"}) != 0) return false;
  return ::rename("out/SintetizadorCEGH.txt", "m.txt") == 0;
}

bool Acceptable(const std::string& a) {
  if (a.find('/') != std::string::npos || a.find("..") != std::string::npos || a == "-C" || a == "plot") return false;
  int digits = 0;
  for (char c : a) {
    digits = std::isdigit(static_cast<unsigned char>(c)) ? digits + 1 : 0;
    if (digits > 1) return false;
  }
  return true;
}

void CheckNoTemporary(const char* dirName) {
  DIR* d = ::opendir(dirName);
  if (!d) return;
  while (const dirent* e = ::readdir(d))
    if (tamboril::IsTemporaryFileName(e->d_name)) Fail("a temporary file was left");
  ::closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = MakeFixtures();
  if (!ready) Fail("cannot make the fixtures");
  std::vector<std::string> args{"-C", "out"};
  std::string cur;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '\n') {
      if (!Acceptable(cur)) return 0;
      args.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  if (args.size() > 18) return 0;
  const int rc = RunMain(args);
  if (rc != 0 && rc != 1 && rc != 2) Fail("an exit status other than 0, 1 or 2");
  CheckNoTemporary(".");
  CheckNoTemporary("out");
  return 0;
}
