#!/usr/bin/env bash
# Every C++ source is in the project's clang-format style (.clang-format):
# lists the files that are not, with the lines clang-format would change.
set -euo pipefail
cd "$(dirname "$0")/../.."
find app bench extract fuzz host image testkit tests volume web -name node_modules -prune -o \
  \( -name '*.cc' -o -name '*.h' \) -print |
  sort | xargs clang-format --dry-run -Werror
echo "every source is formatted"
