// Windows hosts: a console is told by GetConsoleMode and written through
// WriteConsoleW, so Japanese shows right whatever the console's code page.
// Redirected output goes through the C runtime's text stream as on every
// host, its line ends as CR LF.
#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "host/TextOutput.h"
#include "host/WindowsSupport.h"

namespace dimcut {

namespace {

// Gives INVALID_HANDLE_VALUE for a stream with no descriptor as well as for a file or pipe, so
// callers have one value to test. GetConsoleMode succeeds for console handles and fails for the
// rest, which is what tells them apart.
HANDLE consoleOf(std::FILE* stream) {
  int fd = _fileno(stream);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode;
  return GetConsoleMode(handle, &mode) ? handle : INVALID_HANDLE_VALUE;
}

// Looks the console handle up afresh on each call. Empty text returns true without a write.
bool writeConsole(std::FILE* stream, const std::wstring& text) {
  HANDLE console = consoleOf(stream);
  const wchar_t* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    // Long text goes out in pieces: 10000 units are written as 4096, 4096 and 1808 where the
    // console takes each piece whole.
    DWORD piece = static_cast<DWORD>(left < 4096 ? left : 4096);
    // The console may take less than a piece, so the position moves by `written`. A success that
    // wrote nothing counts as failure, or the loop would never end.
    if (!WriteConsoleW(console, at, piece, &written, nullptr) || written == 0) return false;
    at += written;
    left -= written;
  }
  return true;
}

// Text for the console: control characters show as '?', the line ends of
// the tool's own messages kept where `keepLineEnds`.
std::wstring forConsole(const std::string& utf8, bool keepLineEnds) {
  std::wstring out = fromUtf8(utf8);
  for (wchar_t& ch : out) {
    if (isControlCharacter(ch) && !(keepLineEnds && ch == L'\n')) ch = L'?';
  }
  return out;
}

std::wstring fromCodePage(UINT codePage, const char* bytes) {
  int length = static_cast<int>(std::strlen(bytes));
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered before the
  // call. As strlen leaves out the terminator, the result holds none either.
  if (length == 0) return std::wstring();
  int units = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(codePage, 0, bytes, length, &out[0], units);
  return out;
}

}  // namespace

// The mode is settled once, here. A null stream must not reach _fileno, so it is tested first and
// leaves the mode at kBytes.
TextOutput::TextOutput(std::FILE* stream) : stream_(stream), mode_(Mode::kBytes) {
  if (stream != nullptr && consoleOf(stream) != INVALID_HANDLE_VALUE) mode_ = Mode::kConsole;
}

TextOutput::~TextOutput() = default;

bool TextOutput::bytes(const unsigned char* data, std::size_t length) {
  if (!binary_) {
    // What text mode has buffered goes out as text; from here on no byte
    // is changed.
    std::fflush(stream_);
    _setmode(_fileno(stream_), _O_BINARY);
    // Nothing here sets the stream back to text mode, so redirected text written after the first
    // call of bytes keeps its bare LF.
    binary_ = true;
  }
  return std::fwrite(data, 1, length, stream_) == length;
}

// Console text is converted as it stands; control characters are not replaced as they are in name
// and message.
void TextOutput::text(const char* ascii) {
  if (mode_ != Mode::kConsole) {
    std::fputs(ascii, stream_);
  } else if (!writeConsole(stream_, fromCodePage(CP_UTF8, ascii))) {
    consoleFailed_ = true;
  }
}

void TextOutput::format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (mode_ != Mode::kConsole) {
    std::vfprintf(stream_, format, args);
  } else {
    char buffer[512];
    // The buffer bounds a console line to 511 bytes and the terminator that text relies on.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    text(buffer);
  }
  va_end(args);
}

void TextOutput::name(const char* bytes, const std::string& shown, int width) {
  if (mode_ != Mode::kConsole) {
    std::fprintf(stream_, "%-*s", width, bytes);
    return;
  }
  std::wstring text = forConsole(shown, false);
  // Padding is counted from the length of `bytes`, as "%-*s" does above, and not from the UTF-16
  // units of `shown`. With a width of 12 and 8 bytes, four spaces follow however many units the
  // name has.
  for (int pad = width - static_cast<int>(std::strlen(bytes)); pad > 0; --pad) text += L' ';
  if (!writeConsole(stream_, text)) consoleFailed_ = true;
}

void TextOutput::message(const MessageText& message) {
  if (mode_ != Mode::kConsole) {
    std::fputs(message.bytes, stream_);
  } else if (!writeConsole(stream_, forConsole(message.shown, true))) {
    consoleFailed_ = true;
  }
}

void TextOutput::message(const MessageText& message, const MessageDetail& detail) {
  if (mode_ != Mode::kConsole) {
    std::fputs(message.bytes, stream_);
    return;
  }
  // The message's own line end is taken off so that the details can follow on the same line:
  // "Cannot open\n" with subject "a" and reason "Access is denied.\r\n" becomes "Cannot open: a:
  // Access is denied\n".
  std::wstring shown = forConsole(message.shown, true);
  while (!shown.empty() && (shown.back() == L'\n' || shown.back() == L' ')) shown.pop_back();
  std::wstring more;
  if (!detail.subject.empty()) more += L": " + fromUtf8(detail.subject);
  if (detail.systemError != 0) {
    // The system's own words, in the user's language.
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer in `text`, hence the
    // cast, and LocalFree must release it. IGNORE_INSERTS is needed because no arguments are
    // passed for placeholders in the system's text.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(detail.systemError), 0, reinterpret_cast<wchar_t*>(&text), 0,
        nullptr);
    std::wstring reason = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                               reason.back() == L' ' || reason.back() == L'.')) {
      reason.pop_back();
    }
    if (!reason.empty()) more += L": " + reason;
  } else if (detail.reason != nullptr) {
    more += L": " + fromCodePage(CP_UTF8, detail.reason);
  }
  for (wchar_t& ch : more) {
    if (isControlCharacter(ch)) ch = L'?';
  }
  // The final line end is added after the replacement of control characters, so it survives.
  if (!writeConsole(stream_, shown + more + L"\n")) consoleFailed_ = true;
}

void TextOutput::hint(const char* ascii) {
  if (mode_ == Mode::kConsole) text(ascii);
}

bool TextOutput::flush() {
  // Console writes bypass the C stream's buffer, so the answer is whether any of them has failed
  // so far; consoleFailed_ is not cleared here.
  if (mode_ == Mode::kConsole) return !consoleFailed_;
  bool flushed = std::fflush(stream_) == 0;
  // ferror also reports a write that failed earlier, even where this last flush succeeded.
  return flushed && !std::ferror(stream_);
}

}  // namespace dimcut
