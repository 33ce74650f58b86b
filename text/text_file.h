// text_file: the reading and writing of the program's text files, for the
// code that uses several of them at once: the reader (text_reader.h), the
// writer (text_writer.h), its background commits (deferred_commits.h), the
// files of the running command (command_files.h) and the temporary files
// (temporary_files.h).
#pragma once

#include "text/command_files.h"
#include "text/deferred_commits.h"
#include "text/temporary_files.h"
#include "text/text_reader.h"
#include "text/text_writer.h"
