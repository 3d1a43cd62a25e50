# The release_patch case of bench/run: a changed file moved as a patch against the installed
# copy, against the same file moved whole. Sourced after cases.sh; expects what it expects.
# Two programs, each in an old and a new build:
#   prog     120 MiB that do not compress, 1 % of its 4 KiB blocks rewritten and 64 KiB
#            inserted near its start (bench/make_program.py);
#   updater  this repository's own updater, built at BENCH_PATCH_FROM (default HEAD~10) and at
#            BENCH_PATCH_TO (default HEAD) by bench/build_updater_at.sh, cached in
#            build-bench/patch-cache.

# An installation of the old build: the old file under NAME, no leftovers.
reset_patched_app() {
  local app=$1 old=$2 name=$3
  cp "$old" "$app/$name"
  rm -f "$app/$name.bak" "$app/$name.del"
}

# Runs driven over the installation in $2 of list $3, recorded under case $1 with prefix $4;
# the installed file must end up as $6.
patched_runs_once() {
  local case=$1 app=$2 run=$3 prefix=$4 old=$5 new=$6 name=$7
  reset_patched_app "$app" "$old" "$name"
  sync
  run_recorded "$case" "$app" "$run" "$prefix" run
  cmp -s "$app/$name" "$new" || { echo "bench: $app/$name is not the new build" >&2; return 1; }
}

# zstd itself applying the patch $3 to $2, with an fsync of what it wrote, as the run does.
zstd_applies_once() {
  local case=$1 old=$2 patch=$3 run=$4 out=$WORK/zstd-out t0 t1
  rm -f "$out"
  sync
  t0=$(now)
  zstd -q -f -d --long=31 --patch-from="$old" "$patch" -o "$out"
  sync "$out"
  t1=$(now)
  [ "$run" -eq 0 ] || record "$case" zstd_s "$(elapsed "$t0" "$t1")"
  rm -f "$out"
}

# One program: publishes the new build with and without a patch from the old one, then runs
# whole and patched, on loopback and under MAXRATE=10000, the order swapped every run.
patch_program() {
  local kind=$1 old=$2 new=$3 name=$4 case=release_patch_$1 served=$WWW/patch-$1
  local tree=$WORK/patch-$1-old url=$BASE/patch-$1/files/ run t0 t1 patch list rate
  rm -rf "$served" "$tree" && mkdir -p "$served/files" "$tree"
  cp "$new" "$served/files/$name" && cp "$old" "$tree/$name"
  "$BUILD/updater-publish" --version 2.0 --base-url "$url" -o "$served/whole.ini" \
    "$served/files" 2>/dev/null
  t0=$(now)
  "$BUILD/updater-publish" --version 2.0 --base-url "$url" --patch-from "$tree" \
    -o "$served/patch.ini" "$served/files" 2>"$WORK/publish-$kind.txt"
  t1=$(now)
  sed 's/^/  /' "$WORK/publish-$kind.txt" >&2
  patch=$(ls "$served/files/$name".from-*.zst) || { echo "bench: no patch for $kind" >&2; return 1; }
  record "$case" publish_s "$(elapsed "$t0" "$t1")"
  record "$case" file_bytes "$(stat -c %s "$new")"
  record "$case" patch_bytes "$(stat -c %s "$patch")"
  for list in whole patch; do
    for rate in fast capped; do
      make_app "$WORK/app-$kind-$list-$rate" "$BASE/patch-$kind/$list.ini"
    done
    sed -i 's/^\[UPDATE\]$/[UPDATE]\nMAXRATE=10000/' "$WORK/app-$kind-$list-capped/Config.ini"
  done
  for run in $(seq 0 "$RUNS"); do
    echo "  $case run $run/$RUNS" >&2
    local order="whole patch"
    [ $((run % 2)) -eq 0 ] || order="patch whole"
    for list in $order; do
      for rate in fast capped; do
        patched_runs_once "$case" "$WORK/app-$kind-$list-$rate" "$run" "${rate}_${list}_" \
          "$old" "$new" "$name"
      done
    done
    zstd_applies_once "$case" "$old" "$patch" "$run"
  done
  rm -rf "$WORK"/app-"$kind"-* "$served" "$tree"
}

case_release_patch() {
  local programs=$WORK/programs cache=$BUILD/patch-cache old_updater new_updater
  mkdir -p "$programs" "$cache"
  python3 "$BENCH_DIR/make_program.py" "$programs/prog-old" "$programs/prog-new" 120
  patch_program prog "$programs/prog-old" "$programs/prog-new" app.bin
  rm -f "$programs"/prog-*
  old_updater=$("$BENCH_DIR/build_updater_at.sh" "${BENCH_PATCH_FROM:-HEAD~10}" "$cache")
  new_updater=$("$BENCH_DIR/build_updater_at.sh" "${BENCH_PATCH_TO:-HEAD}" "$cache")
  cmp -s "$old_updater" "$new_updater" && { echo "bench: the two updaters are the same" >&2; return 1; }
  patch_program updater "$old_updater" "$new_updater" updater
}
