# The release_patch case of bench/run: a changed file moved as a patch against the installed
# copy, against the same file moved whole. Sourced after cases.sh; expects what it expects.
# Two programs, each in an old and a new build:
#   prog     120 MiB that do not compress, 1 % of its 4 KiB blocks rewritten and 64 KiB
#            inserted near its start (bench/make_program.py);
#   updater  this repository's own updater, built at BENCH_PATCH_FROM (default HEAD~10) and at
#            BENCH_PATCH_TO (default HEAD) by bench/build_updater_at.sh, cached in
#            build-bench/patch-cache.
# BENCH_PATCH_PROGRAMS names the programs to run (default "prog updater").

# An installation of the old build: the old file under NAME (a new file, or a copy of the
# noted one $4 with its times and notes), no leftovers, no log.
reset_patched_app() {
  local app=$1 old=$2 name=$3 noted=${4:-}
  rm -f "$app/$name" "$app/$name.bak" "$app/$name.del" "$app/run.log"
  if [ -n "$noted" ]; then cp -a "$noted" "$app/$name"; else cp "$old" "$app/$name"; fi
}

# The old build as an installation the updater has read before: `updater --check` over it
# hashes it and keeps the digest in the file's note, made for the file's size and times.
make_noted_old() {
  local dir=$1 old=$2 name=$3 list=$4
  rm -rf "$dir" && make_app "$dir" "$list"
  cp "$old" "$dir/$name" && cp "$BUILD/updater" "$dir/noting-updater"
  sleep 0.1  # a note is made only for a file whose last change has settled
  "$dir/noting-updater" --check >/dev/null || true  # not 0 when an update is available
  python3 -c 'import os, sys; os.getxattr(sys.argv[1], "user.updater.sha256")' "$dir/$name" ||
    { echo "bench: --check left no note on $dir/$name" >&2; return 1; }
}

# Runs driven over the installation in $2 of list $3, recorded under case $1 with prefix $4;
# the installed file must end up as $6. A patched run's phases come from its log.
patched_runs_once() {
  local case=$1 app=$2 run=$3 prefix=$4 old=$5 new=$6 name=$7 noted=${8:-}
  reset_patched_app "$app" "$old" "$name" "$noted"
  sync
  run_recorded "$case" "$app" "$run" "$prefix" run
  cmp -s "$app/$name" "$new" || { echo "bench: $app/$name is not the new build" >&2; return 1; }
  [ "$run" -eq 0 ] || [ "${prefix%whole_}" != "$prefix" ] ||
    record_line "$case" "$prefix" "$(python3 "$BENCH_DIR/log_phases.py" "$app/run.log" "$name")"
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
  # noted: the patched list again, over an installation whose note gives the digest.
  for list in whole patch noted; do
    for rate in fast capped; do
      make_app "$WORK/app-$kind-$list-$rate" "$BASE/patch-$kind/${list/noted/patch}.ini"
    done
    sed -i 's/^\[UPDATE\]$/[UPDATE]\nMAXRATE=10000/' "$WORK/app-$kind-$list-capped/Config.ini"
  done
  make_noted_old "$WORK/noted-$kind" "$old" "$name" "$BASE/patch-$kind/patch.ini"
  # Every run logs, so that the phases of the patched ones can be told apart.
  sed -i 's/^\[UPDATE\]$/[UPDATE]\nLOGFILE=run.log/' "$WORK"/app-"$kind"-*/Config.ini
  for run in $(seq 0 "$RUNS"); do
    echo "  $case run $run/$RUNS" >&2
    local order="whole patch noted"
    [ $((run % 2)) -eq 0 ] || order="noted patch whole"
    for list in $order; do
      for rate in fast capped; do
        local app=$WORK/app-$kind-$list-$rate noted=
        [ "$list" != noted ] || noted=$WORK/noted-$kind/$name
        patched_runs_once "$case" "$app" "$run" "${rate}_${list}_" "$old" "$new" "$name" "$noted"
      done
    done
    zstd_applies_once "$case" "$old" "$patch" "$run"
  done
  rm -rf "$WORK"/app-"$kind"-* "$WORK/noted-$kind" "$served" "$tree"
}

case_release_patch() {
  local programs=$WORK/programs cache=$BUILD/patch-cache old_updater new_updater
  local which=${BENCH_PATCH_PROGRAMS:-prog updater}
  mkdir -p "$programs" "$cache"
  if [[ " $which " == *" prog "* ]]; then
    python3 "$BENCH_DIR/make_program.py" "$programs/prog-old" "$programs/prog-new" 120
    patch_program prog "$programs/prog-old" "$programs/prog-new" app.bin
    rm -f "$programs"/prog-*
  fi
  [[ " $which " == *" updater "* ]] || return 0
  old_updater=$("$BENCH_DIR/build_updater_at.sh" "${BENCH_PATCH_FROM:-HEAD~10}" "$cache")
  new_updater=$("$BENCH_DIR/build_updater_at.sh" "${BENCH_PATCH_TO:-HEAD}" "$cache")
  cmp -s "$old_updater" "$new_updater" && { echo "bench: the two updaters are the same" >&2; return 1; }
  patch_program updater "$old_updater" "$new_updater" updater
}
