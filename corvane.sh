#!/usr/bin/env bash
# Corvane build helper for a Debian 12 machine.
#   ./corvane.sh run    install what is missing, build, start the program
#   ./corvane.sh test   install what is missing, build with sanitizers, run every test
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"

# Debian packages the build, the tests and the program need.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev
  fonts-noto-cjk
  libbenchmark-dev
  libarchive-dev
  ca-certificates
)
test_packages=(clang libclang-rt-14-dev openssl)

install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  local dir="$1"
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" --parallel "$jobs"
}

run_program() {
  install_missing "${packages[@]}"
  local dir="$root/build/release"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF -DCORVANE_BUILD_FUZZERS=OFF
  # Only the program and the libraries it links.
  cmake --build "$dir" --parallel "$jobs" --target corvane
  exec "$dir/app/corvane" "$@"
}

run_fuzzers() {
  local dir="$root/build/fuzz"
  configure_and_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_BUILD_FUZZERS=ON
  local corpus="$dir/corpus"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  if [ -x "$dir/fuzz/corvane_fuzz_seeds" ]; then
    "$dir/fuzz/corvane_fuzz_seeds" "$corpus"
  fi
  local fuzzer name
  for fuzzer in "$dir"/fuzz/fuzz_*; do
    [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue  # skip the *_autogen folders of AUTOMOC
    name="$(basename "$fuzzer")"
    mkdir -p "$corpus/$name"
    local seeds=()
    if [ -d "$root/fuzz/corpus/$name" ]; then
      seeds=("$root/fuzz/corpus/$name")
    fi
    # A DD package is read in well under a second, whatever its bytes: a slower input is a fault.
    local limits=()
    case "$name" in
      fuzz_dd_method_interpreter) ;;
      # Grows packages of up to 32 MiB from each input and checks what loading them costs; the
      # time limit leaves room for a loaded machine and the sanitizers' slowdown.
      fuzz_dd_package_recipe) limits=(-timeout=60) ;;
      fuzz_dd_*) limits=(-timeout=1) ;;
    esac
    echo "Fuzzing $name (bounded run)"
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$fuzzer" -seed=1 -max_total_time="${CORVANE_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 "${limits[@]}" \
      -print_final_stats=0 -close_fd_mask=3 "$corpus/$name" "${seeds[@]}"
  done
}

run_tests() {
  install_missing "${packages[@]}" "${test_packages[@]}"
  local dir="$root/build/test"
  configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON
  QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs"
  if command -v clang++ >/dev/null 2>&1; then
    run_fuzzers
  else
    echo "clang++ not found: fuzz targets skipped"
  fi
}

case "${1:-}" in
  run) shift; run_program "$@" ;;
  test) run_tests ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
