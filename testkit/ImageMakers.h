// The generators behind make_images (testkit/make_images.cc), one a
// subcommand. Each makes its files in memory from the image builder and
// writes nothing: the tool's main checks the arguments and writes every
// file. Every generator is deterministic, so its files are the same bytes on
// every host and every build.
#ifndef DIMCUT_TESTKIT_IMAGEMAKERS_H_
#define DIMCUT_TESTKIT_IMAGEMAKERS_H_

#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"

namespace dimcut {
namespace testing {

// A file a generator made, named within the directory it is written to.
struct MadeFile {
  std::string name;
  Bytes bytes;
};

// The bytes of `s`, as the contents of a file.
Bytes text(const std::string& s);

// `make_images sample FILE` (testkit/SampleImage.cc): the sample image, two
// disks with a label, a subdirectory entry, an empty file, a fragmented file
// and a name in half-width katakana.
Bytes sampleImage();

// `make_images bench DIR DISKS [FILL_PERCENT [LAYOUT]]`
// (testkit/BenchImages.cc): the benchmark's input of `disks` (1 to 64)
// disks of `format` (the fixed layout or 2HD, one sector a cluster), each
// filled to `fillPercent` (0 to 100) of its clusters: bench.d88, the
// volumes as raw floppy images vol-NN.img and manifest.txt. `summary` gets
// the line the tool prints: how many disks, files and bytes.
std::vector<MadeFile> benchImages(int disks, int fillPercent, const FatFormat& format,
                                  std::string* summary);

// `make_images seeds DIR` (testkit/FuzzSeeds.cc): the fuzz target's seed
// corpus, NAME.d88 for each seed.
std::vector<MadeFile> fuzzSeeds();

// `make_images web-cases DIR [NAME_TABLE]` (testkit/WebCases.cc): the images the browser
// front end is compared on beside the fuzz seeds, NAME.d88 for each.
std::vector<MadeFile> webCases(const std::string& nameTable);

}  // namespace testing
}  // namespace dimcut

#endif  // DIMCUT_TESTKIT_IMAGEMAKERS_H_
