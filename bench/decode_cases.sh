# The decode cases of bench/run: 取消 and 关闭 while a patch is decoded, and how the window
# answers meanwhile. The file is release_patch's 120 MiB program (bench/make_program.py), its
# new build moved as a patch made by updater-publish --patch-from; the decode takes about a
# second. Sourced after patch_case.sh; expects what cases.sh expects.

# The old and new builds and the list with the patch from one to the other, made once per
# bench/run. Sets DECODE_OLD and DECODE_NEW, the two builds.
serve_decode() {
  local served=$WWW/decode
  DECODE_OLD=$WORK/decode/old/app.bin
  DECODE_NEW=$served/files/app.bin
  [ -f "$served/list.ini" ] && return 0
  mkdir -p "$served/files" "$(dirname "$DECODE_OLD")"
  python3 "$BENCH_DIR/make_program.py" "$DECODE_OLD" "$DECODE_NEW" 120
  "$BUILD/updater-publish" --version 2.0 --base-url "$BASE/decode/files/" \
    --patch-from "$(dirname "$DECODE_OLD")" -o "$served/list.ini" "$served/files" 2>/dev/null
  ls "$served/files"/app.bin.from-*.zst >/dev/null || { echo "bench: no patch made" >&2; return 1; }
}

# Fails unless app.bin in $1 is $2, byte for byte, and no work file of its patch is left.
check_installed() {
  cmp -s "$1/app.bin" "$2" || { echo "bench: $1/app.bin is not $2" >&2; return 1; }
  [ ! -e "$1/app.bin.bak" ] && [ ! -e "$1/app.bin.patch" ] ||
    { echo "bench: $1 keeps a work file: $(ls "$1")" >&2; return 1; }
}

# Driver mode $2 stops a run of the old build's installation once the decode has put out $4
# bytes; recorded under case $1 unless $3 is 0. The old build must stay, with nothing left
# that stands in the way of the next run, which must then install the new build.
decode_stop_once() {
  local case=$1 mode=$2 run=$3 bytes=$4 app=$WORK/app-decode line
  reset_patched_app "$app" "$DECODE_OLD" app.bin
  sync
  line=$(timeout 120 "$DRIVER" "$mode" "$app" "$bytes") || return 1
  check_installed "$app" "$DECODE_OLD"
  timeout 120 "$DRIVER" run "$app" >/dev/null || { echo "bench: no run after $case" >&2; return 1; }
  check_installed "$app" "$DECODE_NEW"
  [ "$run" -eq 0 ] || record_line "$case" "" "$line"
}

# 取消 and 关闭 in turn, from 8 MiB to 104 MiB of the decode's output.
case_cancel_decode() {
  local app=$WORK/app-decode run mib
  serve_decode
  make_app "$app" "$BASE/decode/list.ini"
  for run in $(seq 0 "$RUNS"); do
    echo "  cancel_decode run $run/$RUNS" >&2
    mib=$((8 + (run * 37) % 97))
    decode_stop_once cancel_decode cancel-decode "$run" $((mib << 20))
    decode_stop_once close_decode close-decode "$run" $((mib << 20))
  done
  rm -rf "$app"
}

# How late a 5 ms timer fires while the patch is decoded (latency_decode), and from the
# decode's first slice to the run's end (latency_decoded: the output's check, its flush and the
# swap too), in whole runs, the two in turn.
case_latency_decode() {
  local app=$WORK/app-decode run line phase
  serve_decode
  make_app "$app" "$BASE/decode/list.ini"
  for run in $(seq 0 "$RUNS"); do
    echo "  latency_decode run $run/$RUNS" >&2
    for phase in decode decoded; do
      reset_patched_app "$app" "$DECODE_OLD" app.bin
      sync
      line=$(timeout 120 "$DRIVER" latency "$app" "$phase") || return 1
      check_installed "$app" "$DECODE_NEW"
      [ "$run" -eq 0 ] || record_line "latency_$phase" "" "$line"
    done
  done
  rm -rf "$app"
}
