// The tool's fixed messages, byte for byte as they reach standard error.
#ifndef DIMCUT_APP_MESSAGES_H_
#define DIMCUT_APP_MESSAGES_H_

namespace dimcut {

constexpr char kUsageMessage[] = "Usage: dimcut image\n";
// "ファイルをオープンできません\n" in code page 932.
constexpr char kOpenFailureMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76"
    "\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";
// "ファイルを書き込めません. \n" in code page 932.
constexpr char kWriteFailureMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8d\x9e"
    "\x82\xdf\x82\xdc\x82\xb9\x82\xf1. \n";

}  // namespace dimcut

#endif  // DIMCUT_APP_MESSAGES_H_
