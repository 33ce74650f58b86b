// command_files: the files of a running command, the inputs it reads and
// the outputs it completes, so that an output is never written over an
// input and the command can report what it wrote. The command's context
// holds the record; the readers and writers are handed it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamboril {

/// The inputs that a running command reads and the outputs it completes
/// (its context holds one). An output that is the same file as a recorded
/// input is refused.
class TCommandFiles {
 public:
  /// Absolute names of the files written, in the order they were completed.
  const std::vector<std::string>& Written() const { return written_; }
  /// Records `name` (links followed) as an input.
  void RegisterInput(const std::string& name);
  /// Throws when `output` (links followed) is a recorded input; the message
  /// names it as `shown`.
  void CheckNotAnInput(const std::string& output, const std::string& shown) const;
  void CheckNotAnInput(const std::string& output) const { CheckNotAnInput(output, output); }
  /// Records a completed output (done by the writers).
  void RecordWritten(const std::string& name);
  /// Forgets every input and output (a new command starts).
  void Clear();

 private:
  struct TInput {
    std::string Name;
    uint64_t Device, Inode;
  };
  std::vector<TInput> inputs_;
  std::vector<std::string> written_;
};

}  // namespace tamboril
