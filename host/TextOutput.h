// Standard output or standard error as the run writes text to it: the
// listing's lines, the entries' names and the fixed messages.
#ifndef DIMCUT_HOST_TEXTOUTPUT_H_
#define DIMCUT_HOST_TEXTOUTPUT_H_

#include <cstdio>

namespace dimcut {

class TextOutput {
 public:
  explicit TextOutput(std::FILE* stream);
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

  // Hands what is buffered to the host. False once anything written to
  // the stream has failed, now or before.
  bool flush();

 private:
  std::FILE* stream_;
};

}  // namespace dimcut

#endif  // DIMCUT_HOST_TEXTOUTPUT_H_
