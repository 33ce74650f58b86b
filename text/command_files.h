// command_files: the files of the running command, the inputs it reads and
// the outputs it completes, so that an output is never written over an
// input and the command can report what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamboril {

/// Records, while it lives, the inputs that the running command reads and
/// the outputs it completes. An output that is the same file as a recorded
/// input is refused. Scopes nest; each records what happens while it and
/// its inner scopes live.
class TCommandFiles {
 public:
  TCommandFiles();
  ~TCommandFiles();
  TCommandFiles(const TCommandFiles&) = delete;
  TCommandFiles& operator=(const TCommandFiles&) = delete;
  /// Absolute names of the files written, in the order they were completed.
  const std::vector<std::string>& Written() const { return written_; }

 private:
  friend void RegisterInput(const std::string& name);
  friend void CheckNotAnInput(const std::string& output, const std::string& shown);
  friend void RecordWritten(const std::string& name);
  struct TInput {
    std::string Name;
    uint64_t Device, Inode;
  };
  std::vector<TInput> inputs_;
  std::vector<std::string> written_;
  TCommandFiles* outer_;
};
/// Records `name` (links followed) as an input of the running command.
void RegisterInput(const std::string& name);
/// Throws when `output` (links followed) is an input of the running command;
/// the message names it as `shown` (by default as `output`).
void CheckNotAnInput(const std::string& output);
void CheckNotAnInput(const std::string& output, const std::string& shown);
/// Records a completed output (done by the writers).
void RecordWritten(const std::string& name);

}  // namespace tamboril
