// The folder --images -D gives each image: named after its file, never a
// path, "." or "..", and never the folder of another image of the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ImageFolders.h"

namespace dimcut {
namespace {

TEST(ImageFolders, NamedAfterTheFileWithoutItsExtension) {
  struct Case {
    const char* argument;
    const char* folder;
  };
  for (const Case& c : {Case{"games.d88", "games"}, Case{"/a/b/Games Disk.D77", "Games Disk"},
                        Case{"a.b.88d", "a.b"}, Case{"noextension", "noextension"},
                        Case{".d88", ".d88"}, Case{"x/.hidden.d68", ".hidden"}, Case{"-", "stdin"},
                        Case{"./-", "-"}, Case{"folder/", "image"}, Case{"..", "image"},
                        Case{"...", "image"}, Case{"a/..", "image"}}) {
    SCOPED_TRACE(c.argument);
    ImageFolders folders;
    EXPECT_EQ(folders.claim(c.argument), c.folder);
  }
}

// Two images of one name, in whatever folders and letter case, or with
// other extensions, keep their disks apart; a name made that way is taken
// too.
TEST(ImageFolders, EachNameIsHandedOutOnce) {
  ImageFolders folders;
  std::vector<std::string> got;
  for (const char* argument :
       {"games.d88", "old/games.d88", "GAMES.d77", "games-2.d88", "stdin.d88", "-", "x/", "y/"}) {
    got.push_back(folders.claim(argument));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"games", "games-2", "GAMES-3", "games-2-2", "stdin",
                                           "stdin-2", "image", "image-2"}));
}

}  // namespace
}  // namespace dimcut
