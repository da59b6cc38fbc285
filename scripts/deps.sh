#!/usr/bin/env bash
# Sets up everything the builds and tests need on Debian 12, as root:
#   1. the Debian packages (skipped without touching apt when all are there);
#   2. PCRE2 and GoogleTest cross-built for i686-w64-mingw32 from Debian's own
#      sources, installed into $VORLANE_DEPS_PREFIX (the win32 preset's
#      VORLANE_DEPS_PREFIX) and stamped so later runs skip them.
# Safe to run again at any time; scripts/test.sh calls it first.
# Usage: scripts/deps.sh [all|packages|cross]   (default: all)
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
: "${HOME:=/root}"
export HOME

CACHE="$HOME/.cache/vorlane"
PREFIX="${VORLANE_DEPS_PREFIX:-$CACHE/i686-w64-mingw32}"
WORK="$CACHE/work"
STAMPS="$PREFIX/share/vorlane-stamps"
JOBS=$(nproc)
CROSS=i686-w64-mingw32

PACKAGES=(
  build-essential cmake ninja-build g++ dpkg-dev
  g++-mingw-w64-i686 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
  libpcre2-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth imagemagick
  libmosquitto-dev mosquitto mosquitto-clients
)

log() { printf '[deps] %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

installed() { [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null) == ii* ]]; }

apt_updated=0
apt_update() {
  log "apt-get update"
  apt-get update -q </dev/null
  apt_updated=1
}

install_packages() {
  local missing=() p need_i386=0
  dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1
  for p in "${PACKAGES[@]}"; do installed "$p" || missing+=("$p"); done
  if ((${#missing[@]} == 0 && need_i386 == 0)); then
    return 0
  fi
  [[ $(id -u) == 0 ]] || die "missing packages (${missing[*]}) and not root"
  if ((need_i386)); then
    log "dpkg --add-architecture i386"
    dpkg --add-architecture i386
  fi
  apt_update
  log "installing: ${missing[*]}"
  # Recommends stay on: wine32 needs them for fonts and FreeType in dialogs.
  apt-get install -y -q "${missing[@]}" </dev/null
}

# Writes a deb-src twin of every entry for this release's suites (CODENAME,
# CODENAME-updates, CODENAME-security) into a file of our own, so that
# `apt-get source` works without editing the machine's own sources.
ensure_deb_src() {
  local codename own822=/etc/apt/sources.list.d/vorlane-deb-src.sources
  local ownlist=/etc/apt/sources.list.d/vorlane-deb-src.list f
  # shellcheck disable=SC1091
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -n $codename ]] || die "no VERSION_CODENAME in /etc/os-release"
  [[ -e $own822 || -e $ownlist ]] && return 0

  local src822=() srclist=()
  for f in /etc/apt/sources.list.d/*.sources; do [[ -f $f ]] && src822+=("$f"); done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [[ -f $f ]] && srclist+=("$f"); done

  # Someone already has deb-src for this release: use theirs.
  if ((${#src822[@]})) && awk -v cn="$codename" '
        BEGIN { RS = ""; FS = "\n"; found = 0 }
        {
          types = ""; suites = ""; enabled = "yes"
          for (i = 1; i <= NF; i++) {
            if ($i ~ /^Types:/)   types = substr($i, 7)
            if ($i ~ /^Suites:/)  suites = substr($i, 8)
            if ($i ~ /^Enabled:/) enabled = substr($i, 9)
          }
          gsub(/[ \t]/, "", enabled)
          if (enabled != "no" && (" " types " ") ~ /[ \t]deb-src[ \t]/ && (" " suites " ") ~ ("[ \t]" cn "[ \t]")) found = 1
        }
        END { exit found ? 0 : 1 }' "${src822[@]}"; then
    return 0
  fi
  if ((${#srclist[@]})) && grep -Eqs "^[[:space:]]*deb-src[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+${codename}[[:space:]]" "${srclist[@]}"; then
    return 0
  fi

  local out822="" outlist=""
  if ((${#src822[@]})); then
    # Paragraph by paragraph; continuation lines (leading blank) stay with
    # their field, comment lines are dropped.
    out822=$(awk -v cn="$codename" '
      function flush(   i, s, n, parts, keep) {
        if (nf == 0) return
        if (enabled != "no" && (" " types " ") ~ /[ \t]deb[ \t]/) {
          n = split(suites, parts, /[ \t]+/); keep = ""
          for (i = 1; i <= n; i++)
            if (parts[i] == cn || index(parts[i], cn "-") == 1) keep = keep (keep == "" ? "" : " ") parts[i]
          if (keep != "") {
            printf "%sTypes: deb-src\n", (printed++ ? "\n" : "")
            for (i = 1; i <= nf; i++) {
              if (field[i] ~ /^Types:/) continue
              if (field[i] ~ /^Suites:/) { print "Suites: " keep; continue }
              print field[i]
            }
          }
        }
        nf = 0; types = ""; suites = ""; enabled = "yes"
      }
      BEGIN { nf = 0; enabled = "yes"; printed = 0 }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/   { if (nf) field[nf] = field[nf] "\n" $0; next }
      {
        field[++nf] = $0
        if ($0 ~ /^Types:/)   types = substr($0, 7)
        if ($0 ~ /^Suites:/)  { suites = substr($0, 8); sub(/^[ \t]+/, "", suites); sub(/[ \t]+$/, "", suites) }
        if ($0 ~ /^Enabled:/) { enabled = substr($0, 9); gsub(/[ \t]/, "", enabled) }
      }
      END { flush() }' "${src822[@]}")
  fi
  if ((${#srclist[@]})); then
    outlist=$(sed -nE "s/^[[:space:]]*deb([[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+${codename}(-[a-z]+)?[[:space:]].*)$/deb-src\1/p" "${srclist[@]}")
  fi
  [[ -n $out822 || -n $outlist ]] || die "no apt source for '$codename' to copy into a deb-src entry"
  if [[ -n $out822 ]]; then
    log "adding $own822"
    printf '%s\n' "$out822" >"$own822"
  fi
  if [[ -n $outlist ]]; then
    log "adding $ownlist"
    printf '%s\n' "$outlist" >"$ownlist"
  fi
  apt_update
}

# Cross-compiler settings shared by both dependency builds; the project's own
# toolchain file uses the same posix-thread-model compilers.
cross_cmake_args() {
  printf '%s\n' \
    -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_SYSTEM_PROCESSOR=i686 \
    -DCMAKE_C_COMPILER=$CROSS-gcc-posix \
    -DCMAKE_CXX_COMPILER=$CROSS-g++-posix \
    -DCMAKE_RC_COMPILER=$CROSS-windres \
    -DCMAKE_FIND_ROOT_PATH=/usr/$CROSS \
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    "-DCMAKE_INSTALL_PREFIX=$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF
}

# Identifies the cross toolchain in the stamps: an upgraded compiler or
# runtime rebuilds the dependencies.
toolchain_id() {
  dpkg-query -W -f='${Package}=${Version} ' g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev
}

stamp_ok() { [[ -f $STAMPS/$1 && "$(cat "$STAMPS/$1")" == "$2" ]]; }
write_stamp() { mkdir -p "$STAMPS" && printf '%s\n' "$2" >"$STAMPS/$1"; }

PCRE2_OPTIONS=(
  -DBUILD_STATIC_LIBS=ON
  -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF
  -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_SUPPORT_JIT=ON
  -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
  -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF
  -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF
)

# Downloads pcre2's source into $WORK/pcre2, preferring version $1 and
# falling back to the newest other version that the mirror actually serves
# (a mirror may list a security update's source yet not carry its files).
# Prints the version it got.
fetch_pcre2_source() {
  local want=$1 versions v
  versions=$(apt-cache showsrc pcre2 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u -r -V)
  if ! grep -qxF "$want" <<<"$versions" && ((apt_updated == 0)); then
    apt_update >>"$WORK/pcre2.log" 2>&1
    versions=$(apt-cache showsrc pcre2 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u -r -V)
  fi
  for v in "$want" $(grep -vxF "$want" <<<"$versions"); do
    rm -rf "$WORK/pcre2"/pcre2[-_]*
    if (cd "$WORK/pcre2" && apt-get source -q "pcre2=$v") >>"$WORK/pcre2.log" 2>&1 </dev/null; then
      echo "$v"
      return 0
    fi
  done
  return 1
}

build_pcre2() {
  # Same Debian version as the native libpcre2-dev, so both builds test
  # against the same regex engine.
  local want recipe dir
  want=$(dpkg-query -W -f='${source:Version}' libpcre2-dev)
  recipe="pcre2 $want | $(toolchain_id)| ${PCRE2_OPTIONS[*]}"
  if stamp_ok pcre2 "$recipe" && [[ -f $PREFIX/include/pcre2.h && -f $PREFIX/lib/libpcre2-8.a ]]; then
    return 0
  fi
  log "building PCRE2 $want for $CROSS"
  ensure_deb_src
  rm -rf "$WORK/pcre2" && mkdir -p "$WORK/pcre2" && : >"$WORK/pcre2.log"
  local got
  got=$(fetch_pcre2_source "$want") || { cat "$WORK/pcre2.log" >&2; die "apt-get source pcre2 failed"; }
  [[ $got == "$want" ]] || log "warning: source of pcre2 $want not downloadable here; building $got instead"
  dir=$(find "$WORK/pcre2" -mindepth 1 -maxdepth 1 -type d -name 'pcre2-*' | head -n1)
  [[ -n $dir && -f $dir/CMakeLists.txt ]] || die "no unpacked pcre2 source in $WORK/pcre2"
  local args
  mapfile -t args < <(cross_cmake_args)
  {
    cmake -S "$dir" -B "$WORK/pcre2/build" "${args[@]}" "${PCRE2_OPTIONS[@]}" &&
      cmake --build "$WORK/pcre2/build" -j"$JOBS" &&
      cmake --install "$WORK/pcre2/build"
  } >>"$WORK/pcre2.log" 2>&1 </dev/null || { tail -n 80 "$WORK/pcre2.log" >&2; die "PCRE2 cross build failed (log: $WORK/pcre2.log)"; }
  # PCRE2's CMake names the static library libpcre2-8.a on MinGW; fail here
  # rather than later in the project's find_library.
  [[ -f $PREFIX/include/pcre2.h && -f $PREFIX/lib/libpcre2-8.a ]] ||
    die "PCRE2 installed no include/pcre2.h + lib/libpcre2-8.a under $PREFIX"
  write_stamp pcre2 "$recipe"
  printf '%s\n' "$got" >"$STAMPS/pcre2.version"
  log "PCRE2 $got installed into $PREFIX"
}

build_googletest() {
  local src=/usr/src/googletest want recipe
  want=$(dpkg-query -W -f='${Version}' googletest)
  recipe="googletest $want | $(toolchain_id)"
  if stamp_ok googletest "$recipe" && [[ -f $PREFIX/include/gtest/gtest.h && -f $PREFIX/include/gmock/gmock.h &&
    -f $PREFIX/lib/libgtest.a && -f $PREFIX/lib/libgtest_main.a && -f $PREFIX/lib/libgmock.a ]]; then
    return 0
  fi
  log "building GoogleTest $want for $CROSS"
  [[ -f $src/CMakeLists.txt ]] || die "$src missing (package googletest)"
  rm -rf "$WORK/googletest" && mkdir -p "$WORK/googletest"
  local args
  mapfile -t args < <(cross_cmake_args)
  {
    cmake -S "$src" -B "$WORK/googletest/build" "${args[@]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON &&
      cmake --build "$WORK/googletest/build" -j"$JOBS" &&
      cmake --install "$WORK/googletest/build"
  } >"$WORK/googletest.log" 2>&1 </dev/null || { tail -n 80 "$WORK/googletest.log" >&2; die "GoogleTest cross build failed (log: $WORK/googletest.log)"; }
  [[ -f $PREFIX/lib/libgtest.a && -f $PREFIX/lib/libgmock.a ]] || die "GoogleTest installed no libraries under $PREFIX/lib"
  write_stamp googletest "$recipe"
  log "GoogleTest $want installed into $PREFIX"
}

# libmosquitto (the MQTT client library of Debian's mosquitto source) for
# the host's --mqtt: the client library alone, static, without TLS (no
# OpenSSL for mingw here) and without its own threads (the host runs the
# network loop on a thread of its own).
MOSQUITTO_OPTIONS=(
  -DWITH_STATIC_LIBRARIES=ON -DWITH_TLS=OFF -DWITH_TLS_PSK=OFF -DWITH_THREADING=OFF
  -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DWITH_LIB_CPP=OFF
  -DDOCUMENTATION=OFF -DWITH_CJSON=OFF -DWITH_SOCKS=OFF -DWITH_UNIX_SOCKETS=OFF -DWITH_SRV=OFF
)

build_mosquitto() {
  local want recipe dir
  want=$(dpkg-query -W -f='${source:Version}' libmosquitto-dev)
  recipe="mosquitto $want | $(toolchain_id)| ${MOSQUITTO_OPTIONS[*]}"
  if stamp_ok mosquitto "$recipe" && [[ -f $PREFIX/include/mosquitto.h && -f $PREFIX/lib/libmosquitto_static.a ]]; then
    return 0
  fi
  log "building libmosquitto $want for $CROSS"
  ensure_deb_src
  rm -rf "$WORK/mosquitto" && mkdir -p "$WORK/mosquitto" && : >"$WORK/mosquitto.log"
  (cd "$WORK/mosquitto" && apt-get source -q "mosquitto=$want") >>"$WORK/mosquitto.log" 2>&1 </dev/null ||
    { apt_update >>"$WORK/mosquitto.log" 2>&1; (cd "$WORK/mosquitto" && apt-get source -q "mosquitto=$want") >>"$WORK/mosquitto.log" 2>&1 </dev/null; } ||
    { tail -n 20 "$WORK/mosquitto.log" >&2; die "apt-get source mosquitto=$want failed"; }
  dir=$(find "$WORK/mosquitto" -mindepth 1 -maxdepth 1 -type d -name 'mosquitto-*' | head -n1)
  [[ -n $dir && -f $dir/CMakeLists.txt ]] || die "no unpacked mosquitto source in $WORK/mosquitto"
  local args
  mapfile -t args < <(cross_cmake_args)
  {
    cmake -S "$dir" -B "$WORK/mosquitto/build" "${args[@]}" "${MOSQUITTO_OPTIONS[@]}" &&
      cmake --build "$WORK/mosquitto/build" -j"$JOBS" &&
      cmake --install "$WORK/mosquitto/build"
  } >>"$WORK/mosquitto.log" 2>&1 </dev/null || { tail -n 80 "$WORK/mosquitto.log" >&2; die "libmosquitto cross build failed (log: $WORK/mosquitto.log)"; }
  [[ -f $PREFIX/include/mosquitto.h && -f $PREFIX/lib/libmosquitto_static.a ]] ||
    die "libmosquitto installed no include/mosquitto.h + lib/libmosquitto_static.a under $PREFIX"
  write_stamp mosquitto "$recipe"
  log "libmosquitto $want installed into $PREFIX"
}

usage() { echo "usage: $0 [all|packages|cross]" >&2; exit 2; }

main() {
  local what=${1:-all}
  case $what in all | packages | cross) ;; *) usage ;; esac
  [[ $what == cross ]] || install_packages
  [[ $what == packages ]] && return 0
  mkdir -p "$CACHE" "$WORK"
  # One set-up at a time per cache (a developer's run and a CI run may meet).
  exec 9>"$CACHE/.lock"
  flock 9
  build_pcre2
  build_googletest
  build_mosquitto
}

main "$@"
