// Opening the image named on the command line as a stream that the image
// reader can seek in.
#ifndef DIMCUT_HOST_IMAGEFILE_H_
#define DIMCUT_HOST_IMAGEFILE_H_

#include <cstdint>
#include <cstdio>

#include "host/FileClaims.h"
#include "host/Process.h"

namespace dimcut {

// The most of a stream that is kept: the image reader addresses offsets up
// to 2^31 - 1.
constexpr int64_t kMaxImageBytes = int64_t{1} << 31;

// Opens `argument` (a path, in UTF-8 on Windows; "-" for standard input)
// for binary reading. A file that can be seeked in is read where it lies; a
// stream that cannot (a pipe, a FIFO, a terminal, standard input from a
// pipe), or standard input from a file that stands past its start, is
// first copied from where it stands, up to kMaxImageBytes, into a temporary
// file that disappears with the run: the image is what a reader of the
// stream would get next. Returns null when the path cannot be opened or
// the copy fails. `id` receives the identity of the file read, and
// `sourceId`, where given, that of what the path named when that was
// copied (a FIFO), so that no entry replaces either.
std::FILE* openImageFile(const char* argument, const ProcessState& process, FileId* id,
                         FileId* sourceId = nullptr);

}  // namespace dimcut

#endif  // DIMCUT_HOST_IMAGEFILE_H_
