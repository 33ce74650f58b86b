/*
 * Runs the command line program and captures output for the tests, and supplies scratch
 * directories, text splitters, vector and matrix builders and a replaceable thread pool. RunCli
 * joins quoted parts into one shell command, sends both output streams to files in a TempDir and
 * reads them back before that directory is removed. Capture works inside the test process instead,
 * pointing a descriptor at a temporary file until Take restores it. The current PoolScope decides
 * both the pool Pool returns and the thread count InDir sets, so nested scopes must end in reverse
 * order.
 */
#include "testutil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <fstream>
#include <sstream>

namespace testutil {

namespace {

// Buffered text goes wherever the descriptor points when it is flushed, so this must run before
// each switch of target; otherwise output lands on the wrong side of a capture.
void FlushStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

Capture::Capture(Stream stream) : fd_(stream) {
  std::string name = (std::filesystem::temp_directory_path() / "tamboril_capture_XXXXXX").string();
  const int file = mkstemp(name.data());
  if (file < 0) throw std::runtime_error("cannot create a capture file in " + name);
  FlushStreams();
  saved_ = dup(fd_);
  if (saved_ < 0 || dup2(file, fd_) < 0) {
    close(file);
    std::filesystem::remove(name);
    throw std::runtime_error("cannot redirect descriptor " + std::to_string(fd_));
  }
  // The redirected descriptor still holds the file open; only the extra handle goes.
  close(file);
  path_ = name;
}

Capture::~Capture() { Take(); }

std::string Capture::Take() {
  // After the first Take saved_ is -1, so a second call, or the destructor, gives an empty string
  // and leaves the descriptor alone.
  if (saved_ < 0) return "";
  FlushStreams();
  dup2(saved_, fd_);
  close(saved_);
  saved_ = -1;
  const std::string text = ReadFile(path_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  return text;
}

TempDir::TempDir() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/tamboril-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Entries cannot be removed from a directory whose owner lacks write and search permission.
  // Errors go to ec, so the destructor does not throw on them.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& name, const std::string& content) {
  std::ofstream f(name, std::ios::binary);
  f << content;
}

bool Exists(const std::string& name) { return std::filesystem::exists(name); }

// Blank lines are kept, but a final newline adds no empty line: "a\r\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += text[i];
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// Empty fields count: "a\t\tb" gives three, and an empty line gives one empty field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  f.push_back(cur);
  return f;
}

namespace {
// A single quote closes the quoted text, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}
}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd, const std::string& prefix,
                 const std::string& messages) {
  TempDir io;
  std::string cmd;
  // Without a directory of its own the program runs in a throwaway one, so
  // that a command writing beside it never leaves files where the test ran.
  cmd += "cd " + Quote(cwd.empty() ? io.path() : cwd) + " && ";
  // LC_ALL overrides LC_MESSAGES, so it is cleared in both cases.
  cmd += messages.empty() ? std::string("unset LC_ALL LC_MESSAGES LANG; ")
                          : "unset LC_ALL; export LC_MESSAGES=" + Quote(messages) + "; ";
  // The prefix stays unquoted, so the shell interprets it, after the change of directory.
  cmd += prefix;
  // TAMBORIL_CLI_WRAPPER (e.g. "valgrind --error-exitcode=99 -q") runs the
  // program under a checker; it is a command line, so it is not quoted.
  if (const char* wrapper = std::getenv("TAMBORIL_CLI_WRAPPER"); wrapper && *wrapper) {
    cmd += wrapper;
    cmd += ' ';
  }
  cmd += Quote(TAMBORIL_CLI_PATH);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " </dev/null >" + Quote(io.file("out")) + " 2>" + Quote(io.file("err"));
  const int rc = std::system(cmd.c_str());
  CliResult r;
  // A shell ended by a signal has no exit status and gives -1.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = ReadFile(io.file("out"));
  r.err = ReadFile(io.file("err"));
  return r;
}

tamboril::TVectR V(std::initializer_list<double> xs) {
  tamboril::TVectR v(static_cast<int32_t>(xs.size()));
  // Elements are numbered from 1.
  int32_t i = 1;
  for (double x : xs) v.Set(i++, x);
  return v;
}

tamboril::TMatR M(std::initializer_list<std::initializer_list<double>> rows) {
  // The first row sets the column count, so at least one row is required.
  tamboril::TMatR m(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows.begin()->size()));
  int32_t i = 1;
  for (auto r : rows) {
    int32_t j = 1;
    for (double x : r) m.Set(i, j++, x);
    ++i;
  }
  return m;
}

std::string SourcePath(const std::string& relative) { return std::string(TAMBORIL_SOURCE_DIR) + "/" + relative; }

namespace {
PoolScope* g_poolScope = nullptr;
}  // namespace

InDir::InDir(std::string dir) : ctx_(std::move(dir)) { ctx_.Threads = g_poolScope ? g_poolScope->Threads() : 0; }

tamboril::TThreadPool& Pool() {
  // Built on the first call and then shared by later calls.
  static tamboril::TThreadPool every;
  return g_poolScope ? g_poolScope->Pool() : every;
}

PoolScope::PoolScope(int32_t threads) : threads_(threads), pool_(threads), outer_(g_poolScope) { g_poolScope = this; }
PoolScope::~PoolScope() { g_poolScope = outer_; }

std::string CliName() {
  const std::string path = TAMBORIL_CLI_PATH;
  // Without a slash rfind gives npos, which plus 1 wraps to 0 and keeps the whole path.
  return path.substr(path.rfind('/') + 1);
}

}  // namespace testutil
