#!/usr/bin/env bash
# Installs tessel's build and test dependencies from Debian's packages, in one
# apt run and without the packages' recommendations. Usage:
#   scripts/install-deps.sh          the build, the tests and the benchmarks
#   scripts/install-deps.sh clang    and clang with the sanitizer and libFuzzer
#                                    runtimes (the sanitizer build, the fuzzing)
# Quick no-op when everything is already installed.
set -euo pipefail

# g++ and ninja build; cmake finds the libraries through their own CMake and
# pkg-config files; dpkg-dev gives cpack what it needs for the Debian package;
# zlib compresses the report's plots; the tests draw text in DejaVu Sans Mono.
PACKAGES=(
  g++ cmake ninja-build pkg-config dpkg-dev
  libopencv-dev libceres-dev libjsoncpp-dev libstb-dev libeigen3-dev zlib1g-dev
  libgtest-dev libbenchmark-dev fonts-dejavu-core
)
for group in "$@"; do
  case "$group" in
    clang) PACKAGES+=(clang libclang-rt-dev) ;;
    *) echo "install-deps.sh: unknown group $group (known: clang)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
