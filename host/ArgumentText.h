// Command-line text in the character set of the entries' names.
#ifndef DIMCUT_HOST_ARGUMENTTEXT_H_
#define DIMCUT_HOST_ARGUMENTTEXT_H_

#include <string>

namespace dimcut {

// The code page 932 form of a command-line argument as main hands it over
// (UTF-8 on Windows, where the wide command line is converted; the user's
// bytes on POSIX hosts, where file names are UTF-8 whatever the locale, as
// dimcut writes them). Text that is valid UTF-8 and has a CP932 form gets
// that form; anything else (plain ASCII, or bytes that already are CP932)
// is kept as it is.
std::string argumentToCp932(const char* argument);

}  // namespace dimcut

#endif  // DIMCUT_HOST_ARGUMENTTEXT_H_
