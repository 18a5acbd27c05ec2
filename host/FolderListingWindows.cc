/*
 * Answers path questions from file attributes and lists a folder through a search handle. The
 * opening call already delivers an entry, so the loop records before it advances.
 */
#include "host/FolderListing.h"
#include "host/WindowsSupport.h"

namespace dimcut {

bool isFolder(const char* path) {
  DWORD attributes = GetFileAttributesW(fromUtf8(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so it would pass the directory test by itself.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool pathExists(const char* path) {
  return GetFileAttributesW(fromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool listFolder(const std::string& path, std::vector<FolderItem>* items, int* error) {
  items->clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(fromUtf8(path + "\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  do {
    std::wstring name = found.cFileName;
    // In a do-while, continue still runs FindNextFileW, so skipping moves on.
    if (name == L"." || name == L"..") continue;
    // A junction or a symbolic link is a reparse point: never followed.
    FolderItem::Kind kind = FolderItem::Kind::kFile;
    // Tested first, as a link to a folder carries the directory attribute too.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      kind = FolderItem::Kind::kOther;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      kind = FolderItem::Kind::kFolder;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      kind = FolderItem::Kind::kOther;
    }
    items->push_back(FolderItem{toUtf8(name), kind});
  } while (FindNextFileW(search, &found));
  // Taken before FindClose, which may overwrite it; ERROR_NO_MORE_FILES is the normal end.
  DWORD last = GetLastError();
  FindClose(search);
  if (last != ERROR_NO_MORE_FILES) {
    *error = static_cast<int>(last);
    return false;
  }
  return true;
}

}  // namespace dimcut
