// Standard output or standard error as the run writes text to it: the
// listing's lines, the entries' names and the fixed messages.
//
// To a file or a pipe every byte goes out as given: names in the entry's
// own bytes, messages in their code page 932 bytes, so scripts see the same
// bytes on every host. Only a terminal shows what a user can read, from the
// text the caller made for people (UTF-8):
//   - POSIX: in the character set of the locale (UTF-8, EUC-JP, ...); a
//     character that the locale cannot show becomes '?' for each column it
//     takes, and in the C locale that is every character beyond ASCII;
//   - Windows, a console: everything through the console's wide-character
//     output, whatever its code page;
// and on every terminal control characters (C0, DEL and the C1 controls
// U+0080-U+009F) show as '?', so nothing read from an image can drive the
// terminal. A name is padded by the count of its own bytes, which is its
// width on the screen: a double-byte character takes two columns.
#ifndef DIMCUT_HOST_TEXTOUTPUT_H_
#define DIMCUT_HOST_TEXTOUTPUT_H_

#include <cstddef>
#include <cstdio>
#include <string>

namespace dimcut {

// One of the tool's fixed messages: the bytes that go to a file or a pipe
// (code page 932 for the Japanese ones), and the same text in UTF-8 for a
// terminal.
struct MessageText {
  const char* bytes;
  const char* shown;
};

// What went wrong, and with what, for a person reading a terminal: the
// name of the image or file concerned (UTF-8, as a person reads it) and the system's reason (an
// error code as the host gives it: errno, or GetLastError on Windows) or,
// where no system call failed, the tool's own reason (ASCII).
struct MessageDetail {
  std::string subject;
  int systemError = 0;
  const char* reason = nullptr;
};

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
  // True on a terminal, where names are shown as text for people; a file
  // or a pipe takes their bytes, and the text need not be made.
  bool showsText() const { return mode_ != Mode::kBytes; }
  // A name read from the image: to a file or a pipe its own `bytes`, on a
  // terminal `shown` (UTF-8); padded with spaces on the right to `width`
  // columns, counted by its bytes.
  void name(const char* bytes, const std::string& shown, int width);
  // One of the tool's fixed messages.
  void message(const MessageText& message);
  // The same; on a terminal `detail` follows the message on its line
  // ("MESSAGE: SUBJECT: REASON"), the reason in the user's language. To a
  // file or a pipe the message alone goes out, byte for byte.
  void message(const MessageText& message, const MessageDetail& detail);
  // ASCII text for a person only: written on a terminal, left out of files
  // and pipes.
  void hint(const char* ascii);
  // True where the stream leads to a terminal (a Windows console): where
  // hints are shown.
  bool isTerminal() const { return mode_ != Mode::kBytes; }

  // The bytes of an extracted file, unchanged, for a file or a pipe (never
  // a terminal): on Windows the stream leaves text mode at the first call,
  // so that no line end is changed. False where the write failed.
  bool bytes(const unsigned char* data, std::size_t length);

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
  bool binary_ = false;         // the stream was put into binary mode
#endif
};

}  // namespace dimcut

#endif  // DIMCUT_HOST_TEXTOUTPUT_H_
