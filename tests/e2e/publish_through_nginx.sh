#!/usr/bin/env bash
# A vendor's releases end to end, on Linux or on Windows (the .exe files under Wine, as on a
# Chinese Windows): releases 1.0 to 1.3 of a small application with an .exe and files whose
# names are Chinese or hold blanks and punctuation, published with updater-publish (--previous,
# --expires, --config, --public-key), signed with the real minisign, uploaded as the tool says
# (the files it names first, the list last) and served by nginx. An installation takes each
# release with --check and --quiet, as a host program starts them, and downloads only what
# changed.
# Then names the tool refuses, put into a signed list by hand: nginx does not serve them under
# their own name, so the installed file stays as it was.
# publish_through_nginx.sh linux|windows BUILD_DIR
set -euo pipefail
system=$1
build=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/e2e/nginx.sh"
fail() {
  echo "FAIL ($system): $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/publish-nginx.XXXXXX")
chmod 755 "$work" # nginx's worker reads www/ as another user
cleanup() {
  if [ -n "${NGINX_PID:-}" ]; then kill "$NGINX_PID" 2>/dev/null || true; fi
  if [ -z "${KEEP_E2E:-}" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
vendor=$work/vendor www=$work/www app=$work/app
mkdir -p "$vendor" "$www/myapp" "$app"

case $system in
  linux)
    publish() { "$build/updater-publish" "$@"; }
    cp "$build/updater" "$app/updater"
    updater() { env -u DISPLAY -u WAYLAND_DISPLAY "$app/updater" "$@"; }
    ;;
  windows)
    export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 # the ANSI code page is 936
    publish() { "$root/scripts/wine-run" "$build" "$build/updater-publish.exe" "$@"; }
    cp "$build/updater.exe" "$app/updater.exe"
    updater() { "$root/scripts/wine-run" "$build" "$app/updater.exe" "$@"; }
    ;;
  *) fail "no system $system" ;;
esac

start_nginx "$www" "$work/nginx"
base=http://127.0.0.1:$PORT/myapp
log=$work/nginx/access.log
(cd "$vendor" && minisign -G -p myapp.pub -s myapp.key -W >/dev/null) || fail "minisign -G failed"
printf '[UPDATE]\nLISTADDRESS=%s/list.ini\n[INFO]\nVERSION=0\n' "$base" >"$vendor/cfg.ini"

# What each release changes, one name a line; 1.0 brings them all.
declare -A changes=(
  [1.0]=$'myapp.exe\n使用说明.txt\nread me.txt\n报告 (最终版) 2.doc\n!$&\',;=@~.dat'
  [1.1]=$'myapp.exe'
  [1.2]=$'使用说明.txt\n新 文件.txt'
  [1.3]=$'read me.txt\nmyapp.exe'
)
releases=(1.0 1.1 1.2 1.3)

# The GETs nginx answered since line $1 of its log, files only (not the list, its signature or
# the root versions a signed run asks for), one decoded path a line.
files_got_since() {
  tail -n +$(($1 + 1)) "$log" | awk '$1 == "GET"' | sed -E 's/^GET (.*) [0-9]+ [0-9]+$/\1/' |
    grep -v -e '/list\.ini$' -e '/list\.ini\.minisig$' -e '/root/[0-9]*\.ini$' \
      -e '/root/[0-9]*\.ini\.minisig$' | sort || true
}

sign_and_serve_list() { # LIST: signed, then served as LISTADDRESS, after the files
  (cd "$vendor" && minisign -S -s myapp.key -m "$1" >/dev/null) || fail "minisign -S $1 failed"
  cp "$vendor/$1" "$www/myapp/list.ini"
  cp "$vendor/$1.minisig" "$www/myapp/list.ini.minisig"
  chmod -R a+rX "$www"
}

previous=
for version in "${releases[@]}"; do
  rel=$vendor/release-$version
  if [ -n "$previous" ]; then cp -a "$vendor/release-$previous" "$rel"; else mkdir "$rel"; fi
  while IFS= read -r name; do printf '%s, release %s\n' "$name" "$version" >"$rel/$name"; done \
    <<<"${changes[$version]}"
  args=(--version "$version" --base-url "$base/$version/" --expires 30 --config cfg.ini
    --public-key myapp.pub -o "list-$version.ini")
  if [ -n "$previous" ]; then args+=(--previous "list-$previous.ini"); fi
  (cd "$vendor" && publish "${args[@]}" "release-$version") 2>"$work/publish.err" ||
    fail "publishing $version: $(cat "$work/publish.err")"

  # The upload: what the tool names, or the whole release the first time.
  expected=$( (echo Config.ini && echo "${changes[$version]}") | sort)
  if [ -n "$previous" ]; then
    uploads=$(tr -d '\r' <"$work/publish.err" | sed -n 's/^  //p' | sort)
    [ "$uploads" = "$expected" ] || fail "$version: the tool says to upload [$uploads], not [$expected]"
  else
    uploads=$(cd "$rel" && ls -A | sort)
  fi
  mkdir -p "$www/myapp/$version"
  while IFS= read -r name; do cp "$rel/$name" "$www/myapp/$version/$name"; done <<<"$uploads"
  sign_and_serve_list "list-$version.ini"

  if [ -z "$previous" ]; then
    cp -a "$rel/." "$app/" # what the application's installer puts in place
  else
    mark=$(wc -l <"$log")
    got=0 && updater --check >/dev/null 2>"$work/run.err" || got=$?
    [ "$got" = 2 ] || fail "$version: --check exited $got, not 2: $(cat "$work/run.err")"
    got=0 && updater --quiet >/dev/null 2>"$work/run.err" || got=$?
    [ "$got" = 3 ] || fail "$version: --quiet exited $got, not 3: $(cat "$work/run.err")"
    for file in "$rel"/*; do
      cmp -s "$file" "$app/$(basename "$file")" || fail "$version: $(basename "$file") is not the new one"
    done
    wanted=$(while IFS= read -r name; do echo "/myapp/$version/$name"; done <<<"$expected" | sort)
    # nginx logs a response once it has sent it, which can be after the client has it all.
    for ((i = 0; i < 50; i++)); do
      fetched=$(files_got_since "$mark")
      [ "$fetched" = "$wanted" ] && break
      sleep 0.1
    done
    [ "$fetched" = "$wanted" ] || fail "$version: fetched [$fetched], not [$wanted]"
    got=0 && updater --check >/dev/null 2>"$work/run.err" || got=$?
    [ "$got" = 0 ] || fail "$version: a --check after the update exited $got, not 0"
  fi
  echo "$version: published, uploaded $(echo "$uploads" | wc -l) files, installed"
  previous=$version
done

# Names the tool refuses, and what nginx makes of each when a list names it anyway. Both
# updaters end the URL at '#': what follows is a fragment, never sent.
declare -A served_under_its_name=(
  ["a#1.txt"]=no
  ["100%.txt"]=no  # both send the '%' as it is: 400 Bad Request
  ["a%41.txt"]=no  # nginx looks for aA.txt
)
step=0
for name in "${!served_under_its_name[@]}"; do
  step=$((step + 1))
  bad=$vendor/bad-$step
  mkdir "$bad"
  printf 'new %s\n' "$name" >"$bad/$name"
  got=0 && (cd "$vendor" && publish --version "1.3.$step" --base-url "$base/bad/" -o bad.ini \
    "bad-$step") 2>"$work/publish.err" || got=$?
  [ "$got" = 1 ] || fail "the tool took \"$name\""
  grep -q "cannot stand" "$work/publish.err" || fail "\"$name\" refused for: $(cat "$work/publish.err")"

  mkdir -p "$www/myapp/bad"
  cp "$bad/$name" "$www/myapp/bad/$name"
  printf 'old %s\n' "$name" >"$app/$name"
  printf '[INFO]\nVERSION=1.3.%s\nPUBLISHED=%s\n[UPDATEFILE]\nFILE1=%s\nSIZE1=%s\nSHA2561=%s\n' \
    "$step" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$base/bad/$name" "$(stat -c %s "$bad/$name")" \
    "$(sha256sum "$bad/$name" | cut -d' ' -f1)" >"$vendor/bad.ini"
  sign_and_serve_list bad.ini
  got=0 && updater --quiet >/dev/null 2>"$work/run.err" || got=$?
  if [ "${served_under_its_name[$name]}" = yes ]; then
    [ "$got" = 3 ] || fail "\"$name\": --quiet exited $got, not 3: $(cat "$work/run.err")"
    cmp -s "$bad/$name" "$app/$name" || fail "\"$name\" was not installed"
  else
    [ "$got" = 4 ] || fail "\"$name\": --quiet exited $got, not 4: $(cat "$work/run.err")"
    [ "$(cat "$app/$name")" = "old $name" ] || fail "\"$name\" changed"
  fi
  echo "\"$name\": refused by the tool; by hand, served under its name: ${served_under_its_name[$name]}"
done
