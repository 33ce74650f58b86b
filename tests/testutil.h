// Shared test helpers: exact-message exception checks, temporary
// directories, file helpers and a runner for tamboril-cli.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "numeric/real_matrix.h"
#include "text/command_context.h"

/// Checks that `stmt` throws an exception of `type` (or of a type derived
/// from it) whose what() is exactly `msg`; an exception of any other type
/// fails the check, naming what it said.
#define EXPECT_THROW_MSG(stmt, type, msg)                                               \
  do {                                                                                  \
    bool tamboril_thrown_ = false;                                                      \
    try {                                                                               \
      stmt;                                                                             \
    } catch (const type& tamboril_e_) {                                                 \
      tamboril_thrown_ = true;                                                          \
      EXPECT_EQ(std::string(tamboril_e_.what()), std::string(msg));                     \
    } catch (const std::exception& tamboril_e_) {                                       \
      tamboril_thrown_ = true;                                                          \
      ADD_FAILURE() << #stmt " throws an exception of another type than " #type ": "    \
                    << tamboril_e_.what();                                              \
    } catch (...) {                                                                     \
      tamboril_thrown_ = true;                                                          \
      ADD_FAILURE() << #stmt " throws something that is not a std::exception";          \
    }                                                                                   \
    EXPECT_TRUE(tamboril_thrown_) << "no exception from " #stmt;                        \
  } while (0)

namespace testutil {

/// A fresh empty directory under the build tree, removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// What the program writes to standard output or standard error while the
/// object lives goes to a temporary file instead (the descriptor itself is
/// redirected, so C and C++ streams and child processes are all caught);
/// Take() ends the capture and returns the text.
class Capture {
 public:
  enum Stream { kStdout = 1, kStderr = 2 };
  explicit Capture(Stream stream);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::string Take();

 private:
  int fd_;
  int saved_ = -1;
  std::string path_;
};

std::string ReadFile(const std::string& name);
void WriteFile(const std::string& name, const std::string& content);
bool Exists(const std::string& name);
/// Lines of a text split at CR LF (or LF).
std::vector<std::string> Lines(const std::string& text);
/// Fields of a line split at TAB.
std::vector<std::string> Fields(const std::string& line);

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};
/// Runs tamboril-cli with the arguments (each shell-quoted), in `cwd`, or
/// in a throwaway directory when `cwd` is empty. `prefix` is shell text put before the command (e.g.
/// "ulimit -f 8; "); the environment variable TAMBORIL_CLI_WRAPPER, when
/// set, is put between it and the program (e.g. a valgrind command line).
/// `messages` is the locale of the program's messages (LC_MESSAGES, with
/// LC_ALL unset): English by default; "" runs it with no locale at all
/// (LC_ALL, LC_MESSAGES and LANG unset), in Spanish, the program's own.
CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd = "",
                 const std::string& prefix = "", const std::string& messages = "en_US.UTF-8");

/// The name of the command-line program RunCli runs ("tamboril-cli", or
/// "tamboril-cli-earlier"): the name its messages and help call it by.
std::string CliName();

/// A vector of the given elements (element 1 first).
tamboril::TVectR V(std::initializer_list<double> xs);
/// A matrix of the given rows.
tamboril::TMatR M(std::initializer_list<std::initializer_list<double>> rows);

/// Path of a file in the source tree (examples/, tests/data/ ...).
std::string SourcePath(const std::string& relative);

/// A command context writing into `dir` ("" = the current directory) for
/// the one call it is made for: `Hurst(file, InDir(dir))`. It lives to the
/// end of the statement; keep a TCommandContext to look at what a command
/// wrote or warned.
/// Its threads are those of the innermost live PoolScope (every core
/// without one).
class InDir {
 public:
  explicit InDir(std::string dir);
  operator tamboril::TCommandContext&() { return ctx_; }

 private:
  tamboril::TCommandContext ctx_;
};

/// The thread pool the tests hand to the numeric passes: that of the
/// innermost live PoolScope, or one of every core.
tamboril::TThreadPool& Pool();
/// While it lives, Pool() and InDir have `threads` threads (0: every core).
class PoolScope {
 public:
  explicit PoolScope(int32_t threads);
  ~PoolScope();
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;
  tamboril::TThreadPool& Pool() { return pool_; }
  int32_t Threads() const { return threads_; }

 private:
  int32_t threads_;
  tamboril::TThreadPool pool_;
  PoolScope* outer_;
};

}  // namespace testutil
