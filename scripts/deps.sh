#!/usr/bin/env bash
# Sets up everything the builds and tests need on Debian 12, as root:
#   1. the Debian packages (skipped without touching apt when all are there);
#   2. the libraries the Windows build links, cross-built for
#      i686-w64-mingw32 from Debian's own sources of the same versions as the
#      native packages: PCRE2, GoogleTest, libmosquitto (the MQTT client
#      library), SQLite and libpq (the PostgreSQL client library), installed into $VORLANE_DEPS_PREFIX (the win32
#      preset's VORLANE_DEPS_PREFIX) and stamped so later runs skip them.
#      Each downloaded upstream source is checked against the SHA-256 pinned
#      below; GoogleTest's (from the googletest package) against dpkg's sums.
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
JOBS=${VORLANE_DEPS_JOBS:-$(nproc)}
CROSS=i686-w64-mingw32

PACKAGES=(
  build-essential cmake ninja-build g++ dpkg-dev
  g++-mingw-w64-i686 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
  libpcre2-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth imagemagick
  libmosquitto-dev mosquitto mosquitto-clients
  libsqlite3-dev sqlite3 tcl libpq-dev postgresql-15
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

# Cross-compiler settings shared by the dependency builds; the project's own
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

# The upstream sources, by their file names in Debian's archive. A Debian
# revision of the same upstream version keeps its tarball (and apt checks
# the rest against the signed archive); a new upstream version stops here
# until its hash is checked and pinned.
declare -A PINNED_SHA256=(
  [pcre2_10.42.orig.tar.gz]=c33b418e3b936ee3153de2c61cc638e7e4fe3156022a5c77d0711bcbb9d64f1f
  [mosquitto_2.0.11.orig.tar.gz]=7b36a7198bce85cf31b132f5c6ee36dcf5dadf86fb768501eb1e11ce95d4f78a
  [sqlite3_3.40.1.orig.tar.xz]=aaa776260ab4dc976db34aa7891819484c8676b5b2783123ebc6301e2ca5d655
  [postgresql-15_15.18.orig.tar.bz2]=11df0df97fe3ea4ba9a791faaf39cee1d2fe571e78885b5b55d8517d27c323b4
)

PCRE2_OPTIONS=(
  -DBUILD_STATIC_LIBS=ON
  -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF
  -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_SUPPORT_JIT=ON
  -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
  -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF
  -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF
)

# libmosquitto (the MQTT client library of Debian's mosquitto source) for
# the host's --mqtt: the client library alone, static, without TLS (no
# OpenSSL for mingw here) and without its own threads (the host runs the
# network loop on a thread of its own).
MOSQUITTO_OPTIONS=(
  -DWITH_STATIC_LIBRARIES=ON -DWITH_TLS=OFF -DWITH_TLS_PSK=OFF -DWITH_THREADING=OFF
  -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DWITH_LIB_CPP=OFF
  -DDOCUMENTATION=OFF -DWITH_CJSON=OFF -DWITH_SOCKS=OFF -DWITH_UNIX_SOCKETS=OFF -DWITH_SRV=OFF
)

# SQLite for the host's --sqlite: the one-file amalgamation, made from
# Debian's source tree by its own makefile (natively, with tclsh), compiled
# into a static library; thread-safe, no loadable extensions.
SQLITE_OPTIONS=(
  -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_FOREIGN_KEYS=1
)

# libpq (PostgreSQL's client library, from Debian's postgresql-15 source) for
# the host's --postgres: configured for mingw without the optional libraries
# (no OpenSSL, GSSAPI, LDAP or zlib for mingw here: plain connections and
# password logins), the client library and the two small libraries it needs,
# static.
LIBPQ_OPTIONS=(
  --without-readline --without-zlib --without-icu --without-openssl --without-ldap --without-gssapi --disable-nls
)

# Downloads source package $2 into $1, preferring version $3 and falling
# back to the newest other version that the mirror actually serves (a
# mirror may list a security update's source yet not carry its files).
# Prints the version it got.
fetch_source() {
  local into=$1 pkg=$2 want=$3 log=$4 versions v
  versions=$(apt-cache showsrc "$pkg" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u -r -V)
  if ! grep -qxF "$want" <<<"$versions" && ((apt_updated == 0)); then
    apt_update >>"$log" 2>&1
    versions=$(apt-cache showsrc "$pkg" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u -r -V)
  fi
  for v in "$want" $(grep -vxF "$want" <<<"$versions"); do
    find "$into" -mindepth 1 -maxdepth 1 -name "${pkg}[-_]*" -exec rm -rf {} +
    if (cd "$into" && apt-get source -q "$pkg=$v") >>"$log" 2>&1 </dev/null; then
      echo "$v"
      return 0
    fi
  done
  return 1
}

# Checks the upstream tarball(s) of source package $2 in $1 against the pins.
check_pinned() {
  local into=$1 pkg=$2 f name sum found=0
  for f in "$into/${pkg}"_*.orig.tar.*; do
    [[ -f $f ]] || continue
    name=$(basename "$f")
    found=1
    [[ -n ${PINNED_SHA256[$name]:-} ]] ||
      die "$name has no pinned SHA-256 in scripts/deps.sh (a new upstream version: check it, then pin it)"
    sum=$(sha256sum "$f" | awk '{ print $1 }')
    [[ $sum == "${PINNED_SHA256[$name]}" ]] || die "$name: SHA-256 $sum is not the pinned ${PINNED_SHA256[$name]}"
  done
  ((found)) || die "no upstream tarball of $pkg in $into"
}

cmake_build() {
  local src=$1 build=$2 args
  shift 2
  mapfile -t args < <(cross_cmake_args)
  cmake -S "$src" -B "$build" "${args[@]}" "$@" &&
    cmake --build "$build" -j"$JOBS" &&
    cmake --install "$build"
}

sqlite_build() {
  local src=$1 build=$2
  shift 2
  mkdir -p "$build" "$PREFIX/include" "$PREFIX/lib" &&
    (cd "$build" && "$src/configure" --disable-tcl >/dev/null && make -j"$JOBS" sqlite3.c sqlite3.h) &&
    $CROSS-gcc-posix "$@" -c "$build/sqlite3.c" -o "$build/sqlite3.o" &&
    rm -f "$PREFIX/lib/libsqlite3.a" &&
    $CROSS-ar rcs "$PREFIX/lib/libsqlite3.a" "$build/sqlite3.o" &&
    cp "$build/sqlite3.h" "$src/src/sqlite3ext.h" "$PREFIX/include/"
}

libpq_build() {
  local src=$1 build=$2
  shift 2
  mkdir -p "$build" "$PREFIX/include/postgresql" "$PREFIX/lib" &&
    (cd "$build" && "$src/configure" --host=$CROSS CC=$CROSS-gcc-posix "$@" >/dev/null &&
      make -C src/include -j"$JOBS" && make -C src/common -j"$JOBS" && make -C src/port -j"$JOBS" &&
      make -C src/interfaces/libpq -j"$JOBS") &&
    rm -f "$PREFIX/lib/libpq_static.a" "$build/pq_pthread.syms" &&
    # libpq brings a small pthread of its own for Windows, whose names meet
    # the toolchain's winpthreads in one program: its own calls keep it
    # under names of its own.
    for f in pthread_self pthread_setspecific pthread_getspecific pthread_mutex_init pthread_mutex_lock pthread_mutex_unlock; do
      echo "_$f _pq_$f" >>"$build/pq_pthread.syms"
    done &&
    for f in $(ls "$build"/src/interfaces/libpq/*.o | grep -v win32ver); do
      $CROSS-objcopy --redefine-syms="$build/pq_pthread.syms" "$f" "$build/$(basename "$f")" || return 1
    done &&
    $CROSS-ar rcs "$PREFIX/lib/libpq_static.a" $(ls "$build"/*.o) &&
    cp "$build/src/common/libpgcommon_shlib.a" "$build/src/port/libpgport_shlib.a" "$PREFIX/lib/" &&
    cp "$src/src/interfaces/libpq/libpq-fe.h" "$src/src/include/postgres_ext.h" "$build/src/include/pg_config_ext.h" \
      "$PREFIX/include/postgresql/"
}

# The one dependency build:
#   build_dependency NAME SOURCE VERSION-OF BUILD FILES OPTIONS...
# NAME names the stamp and the log; SOURCE is a Debian source package, or a
# folder a Debian package installed (VERSION-OF then names that package);
# the version is the one of the native package VERSION-OF; BUILD is
# cmake_build or a function of the same arguments (source folder, build
# folder, OPTIONS); FILES (space-separated, under $PREFIX) must exist after.
build_dependency() {
  local name=$1 source=$2 version_of=$3 build=$4 files=$5
  shift 5
  local options=("$@") want recipe dir got f log="$WORK/$name.log" present=1
  if [[ $source == /* ]]; then
    want=$(dpkg-query -W -f='${Version}' "$version_of")
  else
    want=$(dpkg-query -W -f='${source:Version}' "$version_of")
  fi
  recipe="$name $want | $(toolchain_id)${options[*]:+| ${options[*]}}"
  for f in $files; do [[ -f $PREFIX/$f ]] || present=0; done
  if stamp_ok "$name" "$recipe" && ((present)); then
    return 0
  fi
  log "building $name $want for $CROSS"
  rm -rf "${WORK:?}/$name" && mkdir -p "$WORK/$name" && : >"$log"
  if [[ $source == /* ]]; then
    [[ -f $source/CMakeLists.txt ]] || die "$source missing (package $version_of)"
    [[ -z $(dpkg --verify "$version_of" 2>&1) ]] || die "the files of $version_of differ from dpkg's sums: $(dpkg --verify "$version_of" 2>&1 | head -n3)"
    dir=$source
    got=$want
  else
    ensure_deb_src
    got=$(fetch_source "$WORK/$name" "$source" "$want" "$log") || { tail -n 20 "$log" >&2; die "apt-get source $source failed"; }
    [[ $got == "$want" ]] || log "warning: source of $source $want not downloadable here; building $got instead"
    check_pinned "$WORK/$name" "$source"
    dir=$(find "$WORK/$name" -mindepth 1 -maxdepth 1 -type d -name "$source-*" | head -n1)
    [[ -n $dir ]] || die "no unpacked $source source in $WORK/$name"
  fi
  "$build" "$dir" "$WORK/$name/build" "${options[@]}" >>"$log" 2>&1 </dev/null ||
    { tail -n 80 "$log" >&2; die "$name cross build failed (log: $log)"; }
  for f in $files; do [[ -f $PREFIX/$f ]] || die "$name installed no $f under $PREFIX"; done
  write_stamp "$name" "$recipe"
  printf '%s\n' "$got" >"$STAMPS/$name.version"
  log "$name $got installed into $PREFIX"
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
  # Same Debian versions as the native packages, so both builds test
  # against the same libraries.
  build_dependency pcre2 pcre2 libpcre2-dev cmake_build "include/pcre2.h lib/libpcre2-8.a" "${PCRE2_OPTIONS[@]}"
  build_dependency googletest /usr/src/googletest googletest cmake_build     "include/gtest/gtest.h include/gmock/gmock.h lib/libgtest.a lib/libgtest_main.a lib/libgmock.a"
  build_dependency mosquitto mosquitto libmosquitto-dev cmake_build "include/mosquitto.h lib/libmosquitto_static.a"     "${MOSQUITTO_OPTIONS[@]}"
  build_dependency sqlite sqlite3 libsqlite3-dev sqlite_build "include/sqlite3.h lib/libsqlite3.a" "${SQLITE_OPTIONS[@]}"
  build_dependency libpq postgresql-15 libpq-dev libpq_build \
    "include/postgresql/libpq-fe.h lib/libpq_static.a lib/libpgcommon_shlib.a lib/libpgport_shlib.a" "${LIBPQ_OPTIONS[@]}"
}

main "$@"
