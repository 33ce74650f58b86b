// file_commit: the one way a written temporary file becomes its target,
// for the writers that commit on the command's thread and for the
// background thread of deferred commits alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/disk.h"

namespace tamboril {

/// Writes all of `bytes` to `fd` through `disk`, going on after an
/// interrupted or partial write; 0, or the errno of the failure (ENOSPC for
/// a write that writes nothing).
int WriteAll(TDiskInterface& disk, int fd, std::string_view bytes);

/// The directory part of `path`, ending in "/" ("" when it has none).
std::string DirectoryOf(const std::string& path);

/// Syncs the directory `dir` through `disk`, so that the names renamed into
/// it survive a crash; 0, or the errno of the failure. A file system that
/// cannot sync (EINVAL, EROFS) is taken as synced.
int SyncDirectoryOf(TDiskInterface& disk, const std::string& dir);

/// The last steps of the temporary file `temp`, open as `fd` and listed at
/// `slot`: writes `rest`, syncs the file to the disk, closes it and renames
/// it onto `name`, so that a crash leaves either the earlier file or the
/// new one, never a torn one; with `syncDirectory`, then syncs the
/// directory so that the new name itself survives a crash. The descriptor
/// is closed and the slot freed whatever happens; a failure before the
/// rename removes the temporary file and leaves the earlier file as it
/// was. Returns 0, or the errno of the failure; `renamed` tells whether
/// `name` now holds the new file.
int CommitTemporaryFile(TDiskInterface& disk, int fd, std::string_view rest, const std::string& temp, int slot,
                        const std::string& name, bool syncDirectory, bool& renamed);

}  // namespace tamboril
