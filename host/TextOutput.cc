/*
 * Writes text through one stdio stream, ignoring each call's result; failures surface in flush.
 */
#include "host/TextOutput.h"

#include <cstdarg>

namespace dimcut {

TextOutput::TextOutput(std::FILE* stream) : stream_(stream) {}

void TextOutput::text(const char* ascii) { std::fputs(ascii, stream_); }

void TextOutput::format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stream_, format, args);
  va_end(args);
}

// Pads by bytes, never cuts: three bytes at width 5 gain two spaces.
void TextOutput::name(const char* cp932, int width) { std::fprintf(stream_, "%-*s", width, cp932); }

void TextOutput::message(const char* cp932) { std::fputs(cp932, stream_); }

bool TextOutput::flush() {
  bool flushed = std::fflush(stream_) == 0;
  // The error flag is sticky, so an earlier failed write still counts.
  return flushed && !std::ferror(stream_);
}

}  // namespace dimcut
