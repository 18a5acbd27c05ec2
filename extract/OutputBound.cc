/*
 * Caps one disk's output: admits tests and latches a refusal, count adds, beginDisk resets.
 */
#include "extract/OutputBound.h"

namespace dimcut {

void OutputBound::beginDisk(int64_t dataBytes) {
  limit_ = 16 * dataBytes;
  given_ = 0;
  reached_ = false;
}

bool OutputBound::admits(int64_t bytes) {
  if (!reached_ && given_ + bytes > limit_) reached_ = true;
  return !reached_;
}

}  // namespace dimcut
