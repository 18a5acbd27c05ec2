// The tool's fixed messages, byte for byte as they reach standard error in
// a file or a pipe, with the same text in UTF-8 for a terminal.
#ifndef DIMCUT_APP_MESSAGES_H_
#define DIMCUT_APP_MESSAGES_H_

#include <string>

#include "host/SystemError.h"
#include "host/TextOutput.h"

namespace dimcut {

constexpr char kUsageMessage[] = "Usage: dimcut image\n";
// "ファイルをオープンできません\n": the image cannot be opened or read.
constexpr MessageText kOpenFailureMessage = {
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76"
    "\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n",
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
    "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\n"};
// "ファイルを書き込めません. \n": a file cannot be created, written or
// closed, or the listing cannot be written.
constexpr MessageText kWriteFailureMessage = {
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8d\x9e"
    "\x82\xdf\x82\xdc\x82\xb9\x82\xf1. \n",
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe6\x9b\xb8\xe3\x81\x8d"
    "\xe8\xbe\xbc\xe3\x82\x81\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93. \n"};

// One of the failure messages above, with what failed and why. Where
// `named`, a file or a pipe gets after the fixed words a line of its own
// that a log can use, naming the file and the reason in English:
//
//   dimcut: games.d88: No such file or directory
//
// A terminal shows both on the message's own line already; without
// `named`, a file or a pipe gets the fixed words alone, as it always has.
inline void failureMessage(TextOutput& out, const MessageText& text, const MessageDetail& detail,
                           bool named) {
  out.message(text, detail);
  if (!named || out.isTerminal()) return;
  std::string reason = detail.systemError != 0    ? systemReason(detail.systemError)
                       : detail.reason != nullptr ? detail.reason
                                                  : "failed";
  out.text("dimcut: ");
  if (!detail.subject.empty()) {
    out.name(detail.subject.c_str(), detail.subject, 0);
    out.text(": ");
  }
  out.text(reason.c_str());
  out.text("\n");
}

}  // namespace dimcut

#endif  // DIMCUT_APP_MESSAGES_H_
