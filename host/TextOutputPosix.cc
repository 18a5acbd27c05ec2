// POSIX hosts: a terminal is told by isatty, its character set by the
// locale of the environment (LC_ALL, LC_CTYPE, LANG).
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstring>
#include <string>

#include "host/PosixSupport.h"
#include "host/TextOutput.h"

namespace dimcut {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The character set of the environment's locale, as the C library names it
// ("UTF-8", "EUC-JP", "ANSI_X3.4-1968" for the C locale). The run's own
// locale is put back at once: only this answer is taken from it.
std::string localeCharacterSet() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = nl_langinfo(CODESET);
    if (name != nullptr) codeset = name;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

// Decodes the UTF-8 character at `i` of `text` and moves `i` past it. A
// byte that starts no UTF-8 character (the system's reason in a locale of
// another character set) passes on its own as U+FFFD, never taken for a
// control.
uint32_t nextCharacter(const std::string& text, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(text[i]);
  std::size_t extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
  if (b < 0x80) {
    ++i;
    return b;
  }
  bool whole = extra > 0 && b <= 0xF4 && i + extra < text.size();
  for (std::size_t k = 1; whole && k <= extra; ++k) {
    whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
  }
  if (!whole) {
    ++i;
    return 0xFFFD;
  }
  uint32_t c = b & (0x3Fu >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += 1 + extra;
  return c;
}

bool isControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The columns a character takes on a terminal of East Asian fonts: one for
// ASCII, the half-width katakana and the replacement character that stands
// for a byte, two for the rest, as its bytes in code page 932 count.
int columnsOf(uint32_t c) {
  return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F) || c == 0xFFFD ? 1 : 2;
}

// What the terminal shows of `text` (UTF-8): control characters as '?'
// (the line ends of the tool's own messages kept where `keepLineEnds`),
// and, in a character set other than UTF-8, each character converted
// through `toLocale`, or '?' for each of its columns where it cannot be
// (kNoConverter: never).
std::string display(const std::string& text, bool keepLineEnds, bool utf8, iconv_t toLocale) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    uint32_t c = nextCharacter(text, i);
    if (isControl(c) && !(keepLineEnds && c == '\n')) {
      out += '?';
      continue;
    }
    std::string shown;
    if (utf8 || c < 0x80) {
      out.append(text, start, i - start);
    } else if (toLocale != kNoConverter &&
               convertText(toLocale, text.data() + start, i - start, shown)) {
      out += shown;
    } else {
      out.append(static_cast<std::size_t>(columnsOf(c)), '?');
    }
  }
  return out;
}

}  // namespace

TextOutput::TextOutput(std::FILE* stream) : stream_(stream), mode_(Mode::kBytes) {
  int fd = stream != nullptr ? fileno(stream) : -1;
  if (fd < 0 || !isatty(fd)) return;
  // The converter to the terminal's character set now, and the user's
  // locale with its catalogue of the system's reasons: once disks are
  // read, the run opens no more files.
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (user != static_cast<locale_t>(0)) {
    userLocale_ = user;
    strerror_l(ENOENT, user);
  }
  std::string codeset = localeCharacterSet();
  if (codeset == "UTF-8" || codeset == "utf8") {
    mode_ = Mode::kTerminalUtf8;
    return;
  }
  mode_ = Mode::kTerminalLocale;
  iconv_t converter = codeset.empty() ? kNoConverter : iconv_open(codeset.c_str(), "UTF-8");
  if (converter != kNoConverter) toLocale_ = converter;
}

TextOutput::~TextOutput() {
  if (toLocale_ != nullptr) iconv_close(static_cast<iconv_t>(toLocale_));
  if (userLocale_ != nullptr) freelocale(static_cast<locale_t>(userLocale_));
}

void TextOutput::text(const char* ascii) { std::fputs(ascii, stream_); }

bool TextOutput::bytes(const unsigned char* data, std::size_t length) {
  return std::fwrite(data, 1, length, stream_) == length;
}

void TextOutput::format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stream_, format, args);
  va_end(args);
}

void TextOutput::name(const char* bytes, const std::string& shown, int width) {
  if (mode_ == Mode::kBytes) {
    std::fprintf(stream_, "%-*s", width, bytes);
    return;
  }
  iconv_t toLocale = toLocale_ != nullptr ? static_cast<iconv_t>(toLocale_) : kNoConverter;
  std::fputs(display(shown, false, mode_ == Mode::kTerminalUtf8, toLocale).c_str(), stream_);
  for (int pad = width - static_cast<int>(std::strlen(bytes)); pad > 0; --pad) {
    std::fputc(' ', stream_);
  }
}

void TextOutput::message(const MessageText& message) {
  if (mode_ == Mode::kBytes) {
    std::fputs(message.bytes, stream_);
    return;
  }
  iconv_t toLocale = toLocale_ != nullptr ? static_cast<iconv_t>(toLocale_) : kNoConverter;
  std::fputs(display(message.shown, true, mode_ == Mode::kTerminalUtf8, toLocale).c_str(), stream_);
}

void TextOutput::message(const MessageText& message, const MessageDetail& detail) {
  if (mode_ == Mode::kBytes) {
    std::fputs(message.bytes, stream_);
    return;
  }
  bool utf8 = mode_ == Mode::kTerminalUtf8;
  iconv_t toLocale = toLocale_ != nullptr ? static_cast<iconv_t>(toLocale_) : kNoConverter;
  std::string shown = display(message.shown, true, utf8, toLocale);
  // The detail takes the place of the line end and of the blank before
  // it that the write-failure message has.
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) shown.pop_back();
  if (!detail.subject.empty()) shown += ": " + display(detail.subject, false, utf8, toLocale);
  if (detail.systemError != 0) {
    // The reason comes in the user's locale, whose character set is the
    // terminal's.
    const char* reason = userLocale_ != nullptr
                             ? strerror_l(detail.systemError, static_cast<locale_t>(userLocale_))
                             : std::strerror(detail.systemError);
    shown += ": " + display(reason, false, true, kNoConverter);
  } else if (detail.reason != nullptr) {
    shown += ": " + display(detail.reason, false, utf8, toLocale);
  }
  shown += '\n';
  std::fputs(shown.c_str(), stream_);
}

void TextOutput::hint(const char* ascii) {
  if (mode_ != Mode::kBytes) std::fputs(ascii, stream_);
}

bool TextOutput::flush() {
  bool flushed = std::fflush(stream_) == 0;
  return flushed && !std::ferror(stream_);
}

}  // namespace dimcut
