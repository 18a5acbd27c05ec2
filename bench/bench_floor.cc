// The least that unpacking an image costs on this host: reads each disk of
// the image once, with one read into one reused buffer, and creates every
// file the manifest names in the current directory with one write of its
// bytes gathered from that buffer, then gives it its modification time.
// Nothing is looked up by sector ID and nothing is listed; the manifest
// (from make_images bench) gives each disk's place and each file's clusters.
//
//   bench_floor [--read-only] IMAGE MANIFEST
//
// With --read-only it only reads each disk, the floor of a listing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct File {
  std::string name;
  long size = 0;
  long mtime = 0;
  std::vector<int> clusters;
};

struct Disk {
  long offset = 0;
  long length = 0;
  long firstRecord = 0;  // the record of cluster 2
  long sectorBytes = 0;  // a cluster is one sector
  std::vector<File> files;

  // Where cluster n's bytes lie in the disk: in record firstRecord + n - 2,
  // behind the 688-byte disk header and the 16-byte header of each sector
  // record (the records of the benchmark's disks are all there, in order).
  long clusterOffset(int n) const { return 688 + (firstRecord + n - 2) * (16 + sectorBytes) + 16; }
};

bool readAll(const char* path, std::string& text) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return std::fclose(f) == 0;
}

bool parseManifest(const std::string& text, std::vector<Disk>& disks) {
  const char* p = text.c_str();
  while (*p != '\0') {
    const char* end = std::strchr(p, '\n');
    if (end == nullptr) return false;
    char* q;
    if (*p == 'D') {
      Disk disk;
      disk.offset = std::strtol(p + 1, &q, 10);
      disk.length = std::strtol(q, &q, 10);
      disk.firstRecord = std::strtol(q, &q, 10);
      disk.sectorBytes = std::strtol(q, &q, 10);
      if (disk.sectorBytes <= 0) return false;
      disks.push_back(std::move(disk));
    } else if (*p == 'F' && !disks.empty()) {
      File file;
      file.size = std::strtol(p + 1, &q, 10);
      file.mtime = std::strtol(q, &q, 10);
      file.name.assign(static_cast<const char*>(q) + 1, end);
      disks.back().files.push_back(std::move(file));
    } else if (*p == 'C' && !disks.empty() && !disks.back().files.empty()) {
      File& file = disks.back().files.back();
      for (q = const_cast<char*>(p + 1); q < end;) {
        char* next;
        long n = std::strtol(q, &next, 10);
        if (next == q) break;
        file.clusters.push_back(static_cast<int>(n));
        q = next;
      }
    } else {
      return false;
    }
    p = end + 1;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  bool readOnly = argc == 4 && std::strcmp(argv[1], "--read-only") == 0;
  if (readOnly) {
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::fputs("usage: bench_floor [--read-only] IMAGE MANIFEST\n", stderr);
    return 2;
  }
  std::string text;
  std::vector<Disk> disks;
  if (!readAll(argv[2], text) || !parseManifest(text, disks)) {
    std::fputs("bench_floor: bad manifest\n", stderr);
    return 1;
  }
  int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;

  std::vector<unsigned char> disk;
  std::vector<unsigned char> file;
  for (const Disk& d : disks) {
    disk.resize(static_cast<std::size_t>(d.length));
    if (pread(in, disk.data(), disk.size(), d.offset) != static_cast<ssize_t>(disk.size())) {
      return 1;
    }
    if (readOnly) continue;
    for (const File& f : d.files) {
      file.clear();
      long left = f.size;
      for (int n : f.clusters) {
        long piece = left < d.sectorBytes ? left : d.sectorBytes;
        const unsigned char* from = disk.data() + d.clusterOffset(n);
        file.insert(file.end(), from, from + piece);
        left -= piece;
      }
      int out = open(f.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (out < 0) return 1;
      if (!file.empty() &&
          write(out, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        return 1;
      }
      struct timespec times[2];
      times[0].tv_sec = f.mtime;
      times[0].tv_nsec = 0;
      times[1] = times[0];
      futimens(out, times);
      if (close(out) != 0) return 1;
    }
  }
  close(in);
  return 0;
}
