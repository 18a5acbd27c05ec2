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

#include "host/Cp932.h"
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

bool isControl(unsigned char b) { return (b >= 0x01 && b <= 0x1F) || b == 0x7F; }

// True for one character in UTF-8 that is a control: C0, DEL, or a C1
// control (U+0080-U+009F, which 8-bit terminals obey as escapes).
bool isControlCharacter(const std::string& utf8) {
  if (utf8.size() == 1) return isControl(static_cast<unsigned char>(utf8[0]));
  return utf8.size() == 2 && static_cast<unsigned char>(utf8[0]) == 0xC2 &&
         static_cast<unsigned char>(utf8[1]) <= 0x9F;
}

// What the terminal shows for the CP932 bytes `text`, character by
// character: the character in UTF-8 where `utf8` holds, else in the
// terminal's own set through `toLocale` (kNoConverter where there is none);
// a character it cannot take shows as one '?' for each of its bytes, so
// that the text keeps its width in columns. A byte that starts no CP932
// character costs only itself. ASCII bytes stay, except that a name's
// control bytes show as '?' too; the tool's own messages keep their line
// ends.
std::string display(const char* text, bool isName, bool utf8, iconv_t toLocale) {
  std::string out;
  std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length;) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += isName && isControl(b) ? '?' : static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t width = isCp932LeadByte(b) && i + 1 < length ? 2 : 1;
    std::string character;
    if (!cp932ToUtf8(text + i, width, character) || isControlCharacter(character)) {
      out += '?';
      ++i;
      continue;
    }
    std::string shown;
    if (utf8) {
      out += character;
    } else if (toLocale != kNoConverter &&
               convertText(toLocale, character.data(), character.size(), shown)) {
      out += shown;
    } else {
      out.append(width, '?');
    }
    i += width;
  }
  return out;
}

// Text of the tool's own (a file's UTF-8 name, a reason) for the terminal:
// control characters as '?', and in a character set other than UTF-8
// converted through `toLocale`, '?' for what it cannot take.
std::string displayUtf8(const std::string& text, bool utf8, iconv_t toLocale) {
  std::string clean;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      clean += '?';  // a C1 control
      ++i;
    } else {
      clean += isControl(b) ? '?' : static_cast<char>(b);
    }
  }
  if (utf8) return clean;
  std::string shown;
  if (toLocale != kNoConverter && convertText(toLocale, clean.data(), clean.size(), shown)) {
    return shown;
  }
  for (char& ch : clean) {
    if (static_cast<unsigned char>(ch) >= 0x80) ch = '?';
  }
  return clean;
}

}  // namespace

int lastSystemError() { return errno; }

TextOutput::TextOutput(std::FILE* stream) : stream_(stream), mode_(Mode::kBytes) {
  int fd = stream != nullptr ? fileno(stream) : -1;
  if (fd < 0 || !isatty(fd)) return;
  // Both converters now, and the user's locale with its catalogue of the
  // system's reasons: once disks are read, the run opens no more files.
  loadCp932Converter();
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
  iconv_t toLocale = toLocale_ != nullptr ? static_cast<iconv_t>(toLocale_) : kNoConverter;
  std::string shown = display(cp932, true, mode_ == Mode::kTerminalUtf8, toLocale);
  std::fputs(shown.c_str(), stream_);
  for (int pad = width - static_cast<int>(std::strlen(cp932)); pad > 0; --pad) {
    std::fputc(' ', stream_);
  }
}

void TextOutput::message(const char* cp932) {
  if (mode_ == Mode::kBytes) {
    std::fputs(cp932, stream_);
    return;
  }
  iconv_t toLocale = toLocale_ != nullptr ? static_cast<iconv_t>(toLocale_) : kNoConverter;
  std::fputs(display(cp932, false, mode_ == Mode::kTerminalUtf8, toLocale).c_str(), stream_);
}

void TextOutput::message(const char* cp932, const MessageDetail& detail) {
  if (mode_ == Mode::kBytes) {
    std::fputs(cp932, stream_);
    return;
  }
  bool utf8 = mode_ == Mode::kTerminalUtf8;
  iconv_t toLocale = toLocale_ != nullptr ? static_cast<iconv_t>(toLocale_) : kNoConverter;
  std::string shown = display(cp932, false, utf8, toLocale);
  if (!shown.empty() && shown.back() == '\n') shown.pop_back();
  if (!detail.subject.empty()) shown += ": " + displayUtf8(detail.subject, utf8, toLocale);
  if (detail.systemError != 0) {
    // The reason comes in the user's locale, whose character set is the
    // terminal's.
    const char* reason = userLocale_ != nullptr
                             ? strerror_l(detail.systemError, static_cast<locale_t>(userLocale_))
                             : std::strerror(detail.systemError);
    shown += ": " + displayUtf8(reason, true, kNoConverter);
  } else if (detail.reason != nullptr) {
    shown += ": " + displayUtf8(detail.reason, utf8, toLocale);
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
