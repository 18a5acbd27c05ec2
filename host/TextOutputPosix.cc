// POSIX hosts: a terminal is told by isatty, its character set by the
// locale of the environment (LC_ALL, LC_CTYPE, LANG).
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstring>
#include <string>

#include "host/Cp932.h"
#include "host/TextOutput.h"

namespace dimcut {

namespace {

// True when the environment's locale uses UTF-8. The run's own locale is
// put back at once: only this answer is taken from it.
bool localeIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

bool isControl(unsigned char b) { return (b >= 0x01 && b <= 0x1F) || b == 0x7F; }

// The UTF-8 form of a name for a terminal: character by character, so
// that bytes which are not valid CP932 stay as they are and cost only
// themselves; control bytes as '?'.
std::string displayUtf8(const char* cp932) {
  std::string out;
  std::size_t length = std::strlen(cp932);
  for (std::size_t i = 0; i < length;) {
    unsigned char b = static_cast<unsigned char>(cp932[i]);
    if (b < 0x80) {
      out += isControl(b) ? '?' : static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t width = isCp932LeadByte(b) && i + 1 < length ? 2 : 1;
    std::string converted;
    if (cp932ToUtf8(cp932 + i, width, converted)) {
      out += converted;
      i += width;
    } else {
      out += static_cast<char>(b);
      ++i;
    }
  }
  return out;
}

}  // namespace

TextOutput::TextOutput(std::FILE* stream) : stream_(stream), mode_(Mode::kBytes) {
  int fd = stream != nullptr ? fileno(stream) : -1;
  if (fd >= 0 && isatty(fd)) mode_ = localeIsUtf8() ? Mode::kTerminalUtf8 : Mode::kTerminalBytes;
}

void TextOutput::text(const char* ascii) { std::fputs(ascii, stream_); }

void TextOutput::format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stream_, format, args);
  va_end(args);
}

void TextOutput::name(const char* cp932, int width) {
  if (mode_ == Mode::kBytes) {
    std::fprintf(stream_, "%-*s", width, cp932);
    return;
  }
  std::string shown;
  if (mode_ == Mode::kTerminalUtf8) {
    shown = displayUtf8(cp932);
  } else {
    shown = cp932;
    for (char& ch : shown) {
      if (isControl(static_cast<unsigned char>(ch))) ch = '?';
    }
  }
  std::fputs(shown.c_str(), stream_);
  for (int pad = width - static_cast<int>(std::strlen(cp932)); pad > 0; --pad) {
    std::fputc(' ', stream_);
  }
}

void TextOutput::message(const char* cp932) {
  std::string converted;
  if (mode_ == Mode::kTerminalUtf8 && cp932ToUtf8(cp932, std::strlen(cp932), converted)) {
    std::fputs(converted.c_str(), stream_);
  } else {
    std::fputs(cp932, stream_);
  }
}

bool TextOutput::flush() {
  bool flushed = std::fflush(stream_) == 0;
  return flushed && !std::ferror(stream_);
}

}  // namespace dimcut
