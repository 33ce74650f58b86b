#include "text/command_files.h"

#include <unistd.h>

#include <climits>

#include "core/errors.h"
#include "text/text_reader.h"

namespace tamboril {

namespace {

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return std::string();
  return buf;
}

std::string Absolute(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  const std::string cwd = CurrentDirectory();
  return cwd.empty() ? name : cwd + "/" + name;
}

TCommandFiles* g_files = nullptr;

}  // namespace

TCommandFiles::TCommandFiles() : outer_(g_files) { g_files = this; }
TCommandFiles::~TCommandFiles() { g_files = outer_; }

void RegisterInput(const std::string& name) {
  if (!g_files) return;
  TFileIdentity id;
  if (!FileIdentityOf(name, id)) return;
  for (TCommandFiles* f = g_files; f; f = f->outer_) f->inputs_.push_back({name, id.Device, id.Inode});
}

void CheckNotAnInput(const std::string& output) { CheckNotAnInput(output, output); }

void CheckNotAnInput(const std::string& output, const std::string& shown) {
  if (!g_files) return;
  TFileIdentity id;
  if (!FileIdentityOf(output, id)) return;
  for (const TCommandFiles* f = g_files; f; f = f->outer_)
    for (const auto& in : f->inputs_)
      if (in.Device == id.Device && in.Inode == id.Inode)
        throw Exception("No se escribe " + shown + ": es el mismo archivo que la entrada " + in.Name);
}

void RecordWritten(const std::string& name) {
  if (!g_files) return;
  const std::string abs = Absolute(name);
  for (TCommandFiles* f = g_files; f; f = f->outer_) {
    bool seen = false;
    for (const auto& w : f->written_) seen = seen || w == abs;
    if (!seen) f->written_.push_back(abs);
  }
}

}  // namespace tamboril
