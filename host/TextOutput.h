// Standard output or standard error as the run writes text to it: the
// listing's lines, the entries' names and the fixed messages.
//
// To a file or a pipe every byte goes out as given: names in the entry's
// own bytes, messages in their code page 932 bytes, so scripts see the same
// bytes on every host. Only a terminal shows what a user can read:
//   - POSIX: names and messages in the character set of the locale
//     (UTF-8, EUC-JP, ...); each byte of a character that the locale
//     cannot show, and each byte that is no CP932 character, shows as '?';
//     in the C locale that is every byte from 0x80 up;
//   - Windows, a console: everything through the console's wide-character
//     output, whatever its code page; a byte that is no CP932 character
//     shows as '?';
// and on every terminal a name's control characters (0x01-0x1F, 0x7F and
// the C1 controls U+0080-U+009F) show as '?', so an image cannot drive the
// terminal. A name is padded by its byte count in CP932, which is its width
// on the screen: a double-byte character takes two columns, a single byte
// one, and each '?' stands for one byte.
#ifndef DIMCUT_HOST_TEXTOUTPUT_H_
#define DIMCUT_HOST_TEXTOUTPUT_H_

#include <cstdio>
#include <string>

namespace dimcut {

// What went wrong, and with what, for a person reading a terminal: the
// name of the image or file concerned (UTF-8) and the system's reason (an
// error code as the host gives it: errno, or GetLastError on Windows) or,
// where no system call failed, the tool's own reason (ASCII).
struct MessageDetail {
  std::string subject;
  int systemError = 0;
  const char* reason = nullptr;
};

// The host's code of the last failed system call (errno; GetLastError on
// Windows). Taken at once after the failure, before anything else runs.
int lastSystemError();

class TextOutput {
 public:
  // Looks once at what `stream` leads to; for a terminal it also loads
  // every converter the terminal needs, so none is opened once disks are
  // being read.
  explicit TextOutput(std::FILE* stream);
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Plain ASCII text, with "\n" for a line end.
  void text(const char* ascii);
  // printf-style ASCII text.
  void format(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // An entry's name, code page 932 bytes, padded with spaces on the right
  // to `width` bytes.
  void name(const char* cp932, int width);
  // One of the tool's fixed messages, code page 932 bytes.
  void message(const char* cp932);
  // The same; on a terminal `detail` follows the message on its line
  // ("MESSAGE: SUBJECT: REASON"), the reason in the user's language. To a
  // file or a pipe the message alone goes out, byte for byte.
  void message(const char* cp932, const MessageDetail& detail);
  // ASCII text for a person only: written on a terminal, left out of files
  // and pipes.
  void hint(const char* ascii);

  // Hands what is buffered to the host. False once anything written to
  // the stream has failed, now or before.
  bool flush();

 private:
  enum class Mode {
    kBytes,           // a file or a pipe
    kTerminalUtf8,    // a terminal in UTF-8
    kTerminalLocale,  // a terminal in another character set
    kConsole,         // a Windows console
  };

  std::FILE* stream_;
  Mode mode_;
#ifndef _WIN32
  // From UTF-8 to the terminal's character set (an iconv descriptor), for
  // kTerminalLocale; null where the C library has no such converter.
  void* toLocale_ = nullptr;
  // The user's locale (a locale_t) for the system's reasons on a terminal.
  void* userLocale_ = nullptr;
#endif
#ifdef _WIN32
  bool consoleFailed_ = false;  // a write to the console failed
#endif
};

}  // namespace dimcut

#endif  // DIMCUT_HOST_TEXTOUTPUT_H_
