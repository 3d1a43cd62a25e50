#!/usr/bin/env bash
# Builds the updater program of one commit of this repository, once: prints the path of the
# binary, kept in CACHE under the commit's hash (a later call only prints it).
#   build_updater_at.sh COMMIT CACHE [JOBS]
set -euo pipefail
commit=$(git rev-parse --verify "$1^{commit}")
cache=$2
jobs=${3:-2}
out=$cache/updater-$commit
if [ ! -x "$out" ]; then
  src=$cache/src-$commit
  rm -rf "$src" "$src-build"
  mkdir -p "$src"
  git archive "$commit" | tar -x -C "$src"
  cmake -S "$src" -B "$src-build" -DCMAKE_BUILD_TYPE=Release -DUPDATER_TESTS=OFF >/dev/null
  nice cmake --build "$src-build" -j"$jobs" --target updater >/dev/null
  cp "$src-build/updater" "$out.part"
  mv "$out.part" "$out"
  rm -rf "$src" "$src-build"
fi
echo "$out"
