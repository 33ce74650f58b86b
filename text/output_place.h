// output_place: where a command's outputs go. A small value passed down
// from the command to every piece of code that writes a file: it names a
// file under its directory, and the writer (text/text_writer.h) creates it
// there through a temporary file renamed into place, on the place's disk,
// recording it among the running command's files. Nothing below the
// commands opens an output by a bare name or changes the process's current
// directory.
#pragma once

#include <string>
#include <string_view>

#include "text/disk.h"

namespace tamboril {

class TCommandFiles;

class TOutputPlace {
 public:
  /// The current directory.
  TOutputPlace() = default;
  /// The directory `dir` ("" = the current directory), taken in its
  /// resolved absolute form. A directory that cannot be entered (missing,
  /// not a directory, not searchable) throws EInOutError naming `dir`.
  explicit TOutputPlace(const std::string& dir);
  /// The directory `dir` as given, unchecked: a directory that cannot be
  /// written shows when the first file is opened, under the name given.
  static TOutputPlace AsGiven(const std::string& dir) {
    TOutputPlace p;
    p.dir_ = dir;
    return p;
  }

  /// The same place, recording the files written there (and checking them
  /// against the inputs) in `files`.
  TOutputPlace RecordingInto(TCommandFiles& files) const {
    TOutputPlace p = *this;
    p.files_ = &files;
    return p;
  }
  /// The record of the running command's files; nullptr for none.
  TCommandFiles* Files() const { return files_; }

  /// The directory ("" for the current one).
  const std::string& Dir() const { return dir_; }
  /// The name under which `name` is written in this place.
  std::string PathOf(std::string_view name) const;

  /// The disk the writers of this place write through (the real one unless
  /// made with WithDisk).
  TDiskInterface& Disk() const { return *disk_; }
  /// The same directory written through `disk`, which must outlive every
  /// writer made from the place.
  TOutputPlace WithDisk(TDiskInterface& disk) const {
    TOutputPlace p = *this;
    p.disk_ = &disk;
    return p;
  }

 private:
  std::string dir_;
  TCommandFiles* files_ = nullptr;
  TDiskInterface* disk_ = &RealDisk();
};

}  // namespace tamboril
