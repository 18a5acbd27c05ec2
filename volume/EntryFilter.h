// Which entries a walk over a volume hands over (VolumePlanner): the
// front end's choice, by the entries' paths.
#ifndef DIMCUT_VOLUME_ENTRYFILTER_H_
#define DIMCUT_VOLUME_ENTRYFILTER_H_

namespace dimcut {

class EntryFilter {
 public:
  virtual ~EntryFilter() = default;

  // True where every entry is taken, whatever its path.
  virtual bool takesEverything() const = 0;

  // Whether the entry at `path` (its name after those of the directories
  // it lies in, '/' between them; code page 932, NUL-terminated) is taken.
  // `inside` tells that a directory it lies in was taken as a whole, which
  // takes it unless the filter says otherwise.
  virtual bool takes(const char* path, bool inside) = 0;
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_ENTRYFILTER_H_
