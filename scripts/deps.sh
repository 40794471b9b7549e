#!/usr/bin/env bash
# Installs from Debian's packages what building and testing Kelvo needs, when
# it is missing: a C++20 compiler, CMake, make, nlohmann/json (the program
# writes its --json output with it), and for the tests GoogleTest, groff and
# jq (the README's --json examples use it).
set -euo pipefail

missing=()
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)
dpkg-query -W -f='${Status}' nlohmann-json3-dev 2>/dev/null | grep -q 'ok installed' || missing+=(nlohmann-json3-dev)
if [ "${1:-}" = "--tests" ]; then
  dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q 'ok installed' || missing+=(libgtest-dev)
  # The manual page test renders the pages with groff (and its preconv).
  command -v groff >/dev/null 2>&1 || missing+=(groff-base)
  command -v jq >/dev/null 2>&1 || missing+=(jq)
fi

if [ "${#missing[@]}" -eq 0 ]; then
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
