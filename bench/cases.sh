# The measured cases of bench/run. Sourced after lib.sh; expects WORK, WWW, BASE, RUNS,
# DRIVER and WORK_BENCH. Run 0 of every case is a warm-up and is not recorded.

# Puts the installed copies back: a short old file under each name, no leftovers.
reset_app() {
  local app=$1 name
  shift
  for name in "$@"; do
    printf 'old\n' >"$app/$name"
    rm -f "$app/$name.bak" "$app/$name.del"
  done
}

# Fails unless each named file in $1 has the size of the same file in $2.
check_same_sizes() {
  local got=$1 want=$2 name
  shift 2
  for name in "$@"; do
    [ "$(stat -c %s "$got/$name")" = "$(stat -c %s "$want/$name")" ] ||
      { echo "bench: $got/$name has the wrong size" >&2; return 1; }
  done
}

# One whole update run of the window in $2 (driver mode $5: run or run-hidden); records
# under case $1, keys prefixed with "updater_" or "hidden_", unless $3 is 0 (warm-up).
updater_once() {
  local case=$1 app=$2 run=$3 served=$4 mode=$5 line prefix=updater_
  shift 5
  [ "$mode" = run ] || prefix=hidden_
  reset_app "$app" "$@"
  sync
  run_recorded "$case" "$app" "$run" "$prefix" "$mode"
  check_same_sizes "$app" "$served" "$@"
  reset_app "$app" "$@"
}

# One driver run in mode $5 for the window in $2, recorded under case $1 with keys prefixed by
# $4 unless $3 is 0, with the body bytes nginx sent for it.
run_recorded() {
  local case=$1 app=$2 run=$3 prefix=$4 mode=$5 line mark
  mark=$(log_mark)
  line=$(timeout 300 "$DRIVER" "$mode" "$app") || return 1
  sleep 0.2  # nginx logs a response once it has ended
  [ "$run" -eq 0 ] || record_line "$case" "$prefix" "$line served_bytes=$(served_bytes "$mark")"
}

# One curl process fetching every named file of $3 over one connection, then an fsync of
# each file (what the updater does before a swap), timed apart.
curl_once() {
  local case=$1 run=$2 served=$3 url=$4 out=$WORK/curl-out name t0 t1 t2
  shift 4
  rm -rf "$out" && mkdir -p "$out"
  local args=() files=()
  for name in "$@"; do
    args+=(-o "$out/$name" "$url/$name")
    files+=("$out/$name")
  done
  sync
  t0=$(now)
  curl -sf --max-time 300 "${args[@]}"
  t1=$(now)
  sync "${files[@]}"
  t2=$(now)
  check_same_sizes "$out" "$served" "$@"
  if [ "$run" -ne 0 ]; then
    record "$case" curl_s "$(elapsed "$t0" "$t1")"
    record "$case" sync_s "$(elapsed "$t1" "$t2")"
    record "$case" curl_fsync_s "$(elapsed "$t0" "$t2")"
  fi
  rm -rf "$out"
}

# The updater and curl in turn, the order swapped every run so neither always goes first.
# With $5 = hidden, each run also times the updater with its window hidden.
compare_with_curl() {
  local case=$1 served=$2 url=$3 app=$4 hidden=$5 run
  shift 5
  for run in $(seq 0 "$RUNS"); do
    echo "  $case run $run/$RUNS" >&2
    if [ $((run % 2)) -eq 0 ]; then
      updater_once "$case" "$app" "$run" "$served" run "$@"
      curl_once "$case" "$run" "$served" "$url" "$@"
    else
      curl_once "$case" "$run" "$served" "$url" "$@"
      updater_once "$case" "$app" "$run" "$served" run "$@"
    fi
    [ "$hidden" != hidden ] || updater_once "$case" "$app" "$run" "$served" run-hidden "$@"
  done
}

# The 1 GiB file and its list under $WWW/large, made once per bench/run.
serve_large() {
  local served=$WWW/large
  [ -f "$served/list.ini" ] && return 0
  mkdir -p "$served"
  head -c 1G /dev/urandom >"$served/big.bin"
  write_list "$served/list.ini" "$BASE/large/big.bin"
}

case_large_file() {
  local served=$WWW/large app=$WORK/app-large
  serve_large
  make_app "$app" "$BASE/large/list.ini"
  compare_with_curl large_file "$served" "$BASE/large" "$app" shown big.bin
  rm -rf "$app"
}

# The same file with a list that gives its size and SHA-256, so the body is hashed as it
# arrives. Each run also makes a plain run, the order swapped every run, so that the ratio
# compares runs made under the same load.
case_large_file_hashed() {
  local served=$WWW/large hashed=$WORK/app-hashed plain=$WORK/app-plain run
  serve_large
  write_hashed_list "$served/list-hashed.ini" "$BASE/large/big.bin" "$served/big.bin"
  make_app "$hashed" "$BASE/large/list-hashed.ini"
  make_app "$plain" "$BASE/large/list.ini"
  for run in $(seq 0 "$RUNS"); do
    echo "  large_file_hashed run $run/$RUNS" >&2
    if [ $((run % 2)) -eq 0 ]; then
      updater_once large_file_hashed "$hashed" "$run" "$served" run big.bin
      updater_once large_file_paired "$plain" "$run" "$served" run big.bin
    else
      updater_once large_file_paired "$plain" "$run" "$served" run big.bin
      updater_once large_file_hashed "$hashed" "$run" "$served" run big.bin
    fi
  done
  rm -rf "$hashed" "$plain"
}

# COUNT files of 4 KiB. Runs of a fraction of a second each are at the mercy of whatever else
# the machine does: these cases take three times as many.
small_files() {
  local case=$1 count=$2 served=$WWW/$1 app=$WORK/app-$1 names=() urls=() i RUNS=$((RUNS * 3))
  mkdir -p "$served"
  for i in $(seq 1 "$count"); do
    names+=("f$i.bin")
    urls+=("$BASE/$case/f$i.bin")
  done
  head -c $((count * 4096)) /dev/urandom | split -b 4096 -a 3 -d - "$served/part"
  i=0
  for name in "$served"/part*; do
    i=$((i + 1))
    mv "$name" "$served/f$i.bin"
  done
  write_list "$served/list.ini" "${urls[@]}"
  make_app "$app" "$BASE/$case/list.ini"
  compare_with_curl "$case" "$served" "$BASE/$case" "$app" hidden "${names[@]}"
  rm -rf "$app" "$served"
}

case_many_small() { small_files many_small 256; }
case_many_small_64() { small_files many_small_64 64; }

# A 64 MiB file against curl: with large_file, the cost per GiB; its peak memory is compared
# with the 1 GiB run's.
case_mid_file() {
  local served=$WWW/mid app=$WORK/app-mid
  mkdir -p "$served"
  head -c 64M /dev/urandom >"$served/mid.bin"
  write_list "$served/list.ini" "$BASE/mid/mid.bin"
  make_app "$app" "$BASE/mid/list.ini"
  compare_with_curl mid_file "$served" "$BASE/mid" "$app" shown mid.bin
  rm -rf "$app" "$served"
}

# The machine's floor for 1 GiB: writing it to disk with one fsync, and receiving it from
# nginx without writing it. A download that overlaps the two fully takes the longer.
case_floor() {
  local run t0 t1 t2 out=$WORK/floor.bin
  serve_large
  for run in $(seq 0 "$RUNS"); do
    echo "  floor run $run/$RUNS" >&2
    rm -f "$out"
    sync
    t0=$(now)
    dd if=/dev/zero of="$out" bs=1M count=1024 conv=fsync status=none
    t1=$(now)
    curl -sf --max-time 300 -o /dev/null "$BASE/large/big.bin"
    t2=$(now)
    rm -f "$out"
    [ "$run" -eq 0 ] && continue
    record floor dd_s "$(elapsed "$t0" "$t1")"
    record floor curl_null_s "$(elapsed "$t1" "$t2")"
  done
}

# An application's release, made once per bench/run with updater-publish: 1 x 120 MiB,
# 10 x 8 MiB, 100 x 200 KiB and 140 x 4 KiB. Sets RELEASE_NAMES.
serve_release() {
  local files=$WWW/release/files i
  if [ ! -f "$WWW/release/list.ini" ]; then
    mkdir -p "$files"
    head -c 120M /dev/urandom >"$files/app.bin"
    for i in $(seq 1 10); do head -c 8M /dev/urandom >"$files/lib$i.so"; done
    for i in $(seq 1 100); do head -c 200K /dev/urandom >"$files/res$i.dat"; done
    for i in $(seq 1 140); do head -c 4K /dev/urandom >"$files/cfg$i.txt"; done
    "$BUILD/updater-publish" --version 2.0 --base-url "$BASE/release/files/" \
      -o "$WWW/release/list.ini" "$files" 2>/dev/null
  fi
  mapfile -t RELEASE_NAMES < <(ls "$files")
}

case_release() {
  local app=$WORK/app-release
  serve_release
  make_app "$app" "$BASE/release/list.ini"
  compare_with_curl release "$WWW/release/files" "$BASE/release/files" "$app" shown \
    "${RELEASE_NAMES[@]}"
  rm -rf "$app"
}

# The same release over an installation that has all but 3 of its files: the list's hashes
# let the run fetch only those. The changed ones are two resources and a small file; a
# change to the 120 MiB program would cost its own size.
RELEASE_CHANGED="res17.dat res58.dat cfg99.txt"
case_release_delta() {
  local app=$WORK/app-delta files=$WWW/release/files run name
  serve_release
  make_app "$app" "$BASE/release/list.ini"
  cp "$files"/* "$app/"
  for run in $(seq 0 "$RUNS"); do
    echo "  release_delta run $run/$RUNS" >&2
    # shellcheck disable=SC2086
    reset_app "$app" $RELEASE_CHANGED
    sync
    run_recorded release_delta "$app" "$run" updater_ run
    for name in "${RELEASE_NAMES[@]}"; do
      cmp -s "$app/$name" "$files/$name" || { echo "bench: $name differs" >&2; return 1; }
    done
  done
  rm -rf "$app"
}

# The 1 GiB hashed download cancelled 900 MiB in, then run again: the second run asks for
# the rest. Compared with large_file_hashed's whole runs.
case_resume() {
  local served=$WWW/large app=$WORK/app-resume run
  serve_large
  write_hashed_list "$served/list-hashed.ini" "$BASE/large/big.bin" "$served/big.bin"
  make_app "$app" "$BASE/large/list-hashed.ini"
  for run in $(seq 0 "$RUNS"); do
    echo "  resume run $run/$RUNS" >&2
    reset_app "$app" big.bin
    timeout 120 "$DRIVER" cancel "$app" $((900 << 20)) 0 >/dev/null || return 1
    [ "$run" -eq 0 ] || record resume cut_bytes "$(stat -c %s "$app/big.bin.bak")"
    sync
    run_recorded resume "$app" "$run" updater_ run
    check_same_sizes "$app" "$WWW/large" big.bin
  done
  rm -rf "$app"
}

# A cancel click during the 1 GiB transfer, from 64 MiB to 832 MiB in: what has arrived by
# then is still in the page cache, and must not have to reach the disk first.
case_cancel_fast() {
  local app=$WORK/app-cancel run line mib
  serve_large
  make_app "$app" "$BASE/large/list.ini"
  for run in $(seq 0 "$RUNS"); do
    echo "  cancel_fast run $run/$RUNS" >&2
    reset_app "$app" big.bin
    mib=$((64 + (run * 192) % 896))
    line=$(timeout 120 "$DRIVER" cancel "$app" $((mib << 20)) $((run * 5))) || return 1
    [ "$run" -eq 0 ] || record_line cancel_fast "" "$line"
  done
  rm -rf "$app"
}

# Starts the misbehaving server once per bench/run.
need_stall_server() {
  [ -n "$STALL_PID" ] || start_stall_server
}

# Cancel clicks while the misbehaving server is in mode $2 (see stall_server.py), once $3
# bytes of the file are in (0: counted from the click on "升级"), at points spread over a
# second after that.
cancel_phase() {
  local case=$1 mode=$2 bytes=$3 app=$WORK/app-$1 run line
  need_stall_server
  make_app "$app" "http://127.0.0.1:$STALL_PORT/$mode/list.ini"
  for run in $(seq 0 "$RUNS"); do
    echo "  $case run $run/$RUNS" >&2
    reset_app "$app" f.bin
    line=$(timeout 120 "$DRIVER" cancel "$app" "$bytes" $((100 + (run * 230) % 1000))) ||
      return 1
    [ "$run" -eq 0 ] || record_line "$case" "" "$line"
  done
  rm -rf "$app"
}

case_cancel_stalled() { cancel_phase cancel_stalled stall 4096; }
case_cancel_trickle() { cancel_phase cancel_trickle trickle 300; }
case_cancel_silent_head() { cancel_phase cancel_silent_head silenthead 0; }
case_cancel_silent_size() { cancel_phase cancel_silent_size silentsize 0; }

# How late a 5 ms timer fires while the misbehaving server is in mode $2: 2 s of it, then
# a cancel.
latency_phase() {
  local case=$1 mode=$2 app=$WORK/app-$1 run line
  need_stall_server
  make_app "$app" "http://127.0.0.1:$STALL_PORT/$mode/list.ini"
  for run in $(seq 0 "$RUNS"); do
    echo "  $case run $run/$RUNS" >&2
    reset_app "$app" f.bin
    line=$(timeout 60 "$DRIVER" latency "$app" 2000) || return 1
    [ "$run" -eq 0 ] || record_line "$case" "" "$line"
  done
  rm -rf "$app"
}

case_latency_trickle() { latency_phase latency_trickle trickle; }
case_latency_stalled() { latency_phase latency_stalled stall; }
case_latency_silent_head() { latency_phase latency_silent_head silenthead; }

# The same during the 1 GiB transfer, for as long as its body comes in.
case_latency_fast() {
  local app=$WORK/app-latency run line
  serve_large
  make_app "$app" "$BASE/large/list.ini"
  for run in $(seq 0 "$RUNS"); do
    echo "  latency_fast run $run/$RUNS" >&2
    reset_app "$app" big.bin
    line=$(timeout 300 "$DRIVER" latency "$app" transfer) || return 1
    [ "$run" -eq 0 ] || record_line latency_fast "" "$line"
  done
  rm -rf "$app"
}

case_work_event() {
  timeout 600 "$WORK_BENCH" --benchmark_repetitions="$RUNS" --benchmark_report_aggregates_only=true \
    --benchmark_out="$WORK/work_event.json" --benchmark_out_format=json >&2
}

# A 4 MiB file with MAXRATE=200 (KB/s, 1 KB = 1000 bytes): the cap should make the run take
# 4194304 / 200000 = 21 s, give or take the list and the first bytes. Two runs after a warm-up:
# each takes 20 s, and the cap, not the machine, sets the figure.
case_max_rate() {
  local served=$WWW/capped app=$WORK/app-capped run RUNS=2
  mkdir -p "$served"
  head -c 4M /dev/urandom >"$served/capped.bin"
  write_hashed_list "$served/list.ini" "$BASE/capped/capped.bin" "$served/capped.bin"
  make_app "$app" "$BASE/capped/list.ini"
  sed -i 's/^\[UPDATE\]$/[UPDATE]\nMAXRATE=200/' "$app/Config.ini"
  for run in $(seq 0 "$RUNS"); do
    echo "  max_rate run $run/$RUNS" >&2
    updater_once max_rate "$app" "$run" "$served" run capped.bin
  done
  rm -rf "$app" "$served"
}
