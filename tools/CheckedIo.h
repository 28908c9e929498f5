// CheckedIo.h - every checked read and write of the tool in one include, for the files that
// use several: inputs read whole (InputFiles.h), text read by lines (LineReader.h), new files
// written whole (NewFiles.h), the standard streams (StandardStreams.h) and the system calls
// beneath them (SystemCalls.h). A failure names the file or stream and the system's reason,
// and nothing that was not written is reported as done.
#ifndef OSTREVEL_TOOLS_CHECKEDIO_H
#define OSTREVEL_TOOLS_CHECKEDIO_H

#include "files/InputFiles.h"
#include "files/LineReader.h"
#include "files/NewFiles.h"
#include "files/StandardStreams.h"
#include "platform/Files.h"

#endif  // OSTREVEL_TOOLS_CHECKEDIO_H
