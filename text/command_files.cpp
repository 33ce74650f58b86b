/*
 * Keeps a command's inputs, outputs and folder locks. Inputs and folders are matched by device and
 * inode, so links and other spellings of a path still match, while outputs are told apart by
 * absolute name. An input must be registered before the check that protects it. Locks stay in
 * folders_ until ReleaseFolders or Clear drops them.
 */
#include "text/command_files.h"

#include <unistd.h>

#include <climits>

#include "core/errors.h"
#include "text/temporary_files.h"
#include "text/text_reader.h"

namespace tamboril {

namespace {

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return std::string();
  return buf;
}

std::string Absolute(const std::string& name) {
  // With /tmp as the current directory, "a.txt" becomes "/tmp/a.txt"; dots and links are not
  // resolved.
  if (name.empty() || name[0] == '/') return name;
  const std::string cwd = CurrentDirectory();
  return cwd.empty() ? name : cwd + "/" + name;
}

}  // namespace

void TCommandFiles::RegisterInput(const std::string& name) {
  TFileIdentity id;
  if (!FileIdentityOf(name, id)) return;
  inputs_.push_back({name, id.Device, id.Inode});
}

void TCommandFiles::CheckNotAnInput(const std::string& output, const std::string& shown) const {
  TFileIdentity id;
  // An output with no identity, such as one not created yet, passes.
  if (!FileIdentityOf(output, id)) return;
  for (const auto& in : inputs_)
    if (in.Device == id.Device && in.Inode == id.Inode)
      throw Exception("No se escribe " + shown + ": es el mismo archivo que la entrada " + in.Name);
}

void TCommandFiles::RecordWritten(const std::string& name) {
  const std::string abs = Absolute(name);
  for (const auto& w : written_)
    if (w == abs) return;
  written_.push_back(abs);
}

void TCommandFiles::Clear() {
  inputs_.clear();
  written_.clear();
  ReleaseFolders();
}

void TCommandFiles::EnterFolder(const std::string& dir) {
  TFileIdentity id;
  if (!FileIdentityOf(dir.empty() ? std::string(".") : dir, id)) return;
  std::lock_guard<std::mutex> lock(foldersMutex_);
  for (const TFolder& f : folders_)
    if (f.Device == id.Device && f.Inode == id.Inode) return;
  RemoveStaleTemporaryFiles(dir);
  TFolder f{id.Device, id.Inode, TFolderLock()};
  // If the handler throws, the folder is never added to folders_, so a later call tries again.
  if (f.Lock.TryTake(dir) == TFolderLock::TState::Busy) {
    if (onFolderBusy_) onFolderBusy_(dir);
    f.Lock.Take(dir);
  }
  folders_.push_back(std::move(f));
}

void TCommandFiles::ReleaseFolders() {
  std::lock_guard<std::mutex> lock(foldersMutex_);
  folders_.clear();
}

void TCommandFiles::SetFolderBusyHandler(std::function<void(const std::string& dir)> onBusy) {
  onFolderBusy_ = std::move(onBusy);
}

}  // namespace tamboril
