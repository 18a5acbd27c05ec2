#include "volume/Volume.h"

#include "volume/SectorMap.h"

namespace dimcut {

namespace {

// Makes `buffer` hold at least `size` bytes. A buffer too small is let go
// before the larger one is taken, so the two are never held at once.
unsigned char* atLeast(std::vector<unsigned char>& buffer, int size) {
  if (buffer.size() < static_cast<std::size_t>(size)) {
    std::vector<unsigned char>().swap(buffer);
    buffer.resize(static_cast<std::size_t>(size));
  }
  return buffer.data();
}

}  // namespace

Volume::Volume() : tableSector(nullptr), directory(nullptr), data(nullptr) {
  // The fixed layout's room, taken once for every disk of a run.
  fit(VolumeLayout::fixed());
}

void Volume::fit(const VolumeLayout& layout) {
  tableSector = atLeast(tableBuffer_, layout.tableSectors * layout.sectorSize);
  directory = atLeast(directoryBuffer_, layout.rootSectors() * layout.sectorSize);
  data = atLeast(dataBuffer_, layout.areaBytes());
}

bool Volume::load(DiskImage& image) {
  layout_ = finder_.find(image);
  if (!layout_.readable()) {
    clusters.clear();
    return !image.readFailed();
  }
  fit(layout_);
  // The table's and the directory's sectors of the fixed layout are read
  // twice, into their own buffers and as part of its data area.
  SectorMap sectors(layout_);
  sectors.read(image, layout_.firstTableSector(), layout_.tableSectors, tableSector);
  sectors.read(image, layout_.firstRootSector(), layout_.rootSectors(), directory);
  sectors.read(image, layout_.areaFirstSector(),
               layout_.areaEndSector() - layout_.areaFirstSector(), data);
  clusters.unpack(tableSector, layout_);
  return !image.readFailed();
}

}  // namespace dimcut
