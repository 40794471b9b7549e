#!/usr/bin/env bash
# Installs from Debian's packages what building and testing Kelvo needs, when
# it is missing: a C++20 compiler, CMake, make, nlohmann/json (the program
# reads the catalogues of --apply with it; the tests read --json lines back
# with it), simdjson (the gallery reads its catalogue back with it at every
# run), libpng (it writes pictures as PNG), libarchive (it reads the
# pictures inside archives); for the tests also GoogleTest, groff, jq and
# Miller (the README's --json and --apply examples use them), xxd (its
# recipe for path_hex), Python and bsdtar (the archive tests write archives
# with them), file
# (its PNG example), clang with its sanitizer and libFuzzer runtimes,
# llvm-symbolizer, which puts file names and lines into sanitizer reports,
# dosfstools and fusefat, with which a save test makes and mounts a FAT
# file system (no hard links) where FUSE is to be had, and chromium,
# chromium-driver, python3-selenium and a Japanese font for the gallery's
# browser test. With --bench, what the tests need and optipng, beside whose
# files bench/run.sh sets the sizes of Kelvo's PNG files.
set -euo pipefail

# Whether clang++ links a program with AddressSanitizer, UBSan and libFuzzer.
clang_runtimes_link() {
  local dir status=0
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$dir/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1 ||
    status=1
  rm -rf "$dir"
  return "$status"
}

missing=()
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)
dpkg-query -W -f='${Status}' nlohmann-json3-dev 2>/dev/null | grep -q 'ok installed' || missing+=(nlohmann-json3-dev)
dpkg-query -W -f='${Status}' libsimdjson-dev 2>/dev/null | grep -q 'ok installed' || missing+=(libsimdjson-dev)
dpkg-query -W -f='${Status}' libpng-dev 2>/dev/null | grep -q 'ok installed' || missing+=(libpng-dev)
# The message catalogues are compiled with msgfmt (and po/kelvo.pot made with
# xgettext).
command -v msgfmt >/dev/null 2>&1 || missing+=(gettext)
# Archives are read with libarchive (and pkg-config finds it).
dpkg-query -W -f='${Status}' libarchive-dev 2>/dev/null | grep -q 'ok installed' || missing+=(libarchive-dev)
command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
if [ "${1:-}" = "--bench" ]; then
  command -v optipng >/dev/null 2>&1 || missing+=(optipng)
  set -- --tests
fi
if [ "${1:-}" = "--tests" ]; then
  dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q 'ok installed' || missing+=(libgtest-dev)
  # The manual page test renders the pages with groff (and its preconv).
  command -v groff >/dev/null 2>&1 || missing+=(groff-base)
  if ! command -v clang++ >/dev/null 2>&1; then
    missing+=(clang libclang-rt-dev)
  elif ! clang_runtimes_link; then
    missing+=(libclang-rt-dev)
  fi
  command -v llvm-symbolizer >/dev/null 2>&1 || missing+=(llvm)
  command -v jq >/dev/null 2>&1 || missing+=(jq)
  command -v mkfs.vfat >/dev/null 2>&1 || missing+=(dosfstools)
  command -v fusefat >/dev/null 2>&1 || missing+=(fusefat)
  # The README shows the shape of a PNG file with file(1).
  command -v file >/dev/null 2>&1 || missing+=(file)
  command -v mlr >/dev/null 2>&1 || missing+=(miller)
  # The archive tests and the README write ZIP files with Python's zipfile,
  # and 7z, ISO 9660 and cpio archives with libarchive's bsdtar.
  command -v python3 >/dev/null 2>&1 || missing+=(python3)
  command -v bsdtar >/dev/null 2>&1 || missing+=(libarchive-tools)
  # The README's recipe that opens each path_hex turns the hex back into bytes with xxd.
  command -v xxd >/dev/null 2>&1 || missing+=(xxd)
  # The gallery's page is tested in headless Chromium through Selenium; the
  # Japanese font shows its Shift-JIS names and comments in the screenshots.
  command -v chromium >/dev/null 2>&1 || missing+=(chromium)
  command -v chromedriver >/dev/null 2>&1 || missing+=(chromium-driver)
  /usr/bin/python3 -c 'import selenium' >/dev/null 2>&1 || missing+=(python3-selenium)
  dpkg-query -W -f='${Status}' fonts-ipafont-gothic 2>/dev/null | grep -q 'ok installed' ||
    missing+=(fonts-ipafont-gothic)
  # The tests run Kelvo in a Japanese and an English locale.
  command -v localedef >/dev/null 2>&1 || missing+=(locales)
fi

# The locales the tests name, made where they are missing.
make_test_locales() {
  local name
  for name in ja_JP en_US; do
    if ! locale -a 2>/dev/null | grep -qix "$name.utf-\?8"; then
      echo "Making the locale $name.UTF-8"
      "${sudo[@]}" localedef -i "$name" -f UTF-8 "$name.UTF-8"
    fi
  done
}

if [ "${#missing[@]}" -eq 0 ]; then
  if [ "${1:-}" = "--tests" ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    make_test_locales
  fi
  exit 0
fi

echo "Installing from Debian's packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Please install as root: apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
if [ "${1:-}" = "--tests" ]; then
  make_test_locales
fi
