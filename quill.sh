#!/usr/bin/env bash
# Set-up, build, run and test Quillmere on Debian 12.
#   ./quill.sh run     install what is missing, build, start the program
#   ./quill.sh test    install what is missing, build, run every test
#   ./quill.sh bench   install what is missing, build, run the benchmarks
#   ./quill.sh fuzz    build the fuzz targets with clang and run them for longer
#   ./quill.sh soak    10,000 reloads at 0.02 s against a local server
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
build=${QUILL_BUILD:-$root/build}

packages=(g++ cmake make pkg-config libwxgtk3.2-dev libwxgtk-webview3.2-dev
  libgtk-3-dev libwebkit2gtk-4.0-dev bubblewrap xdg-dbus-proxy libx11-dev libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils fonts-noto-cjk locales
  clang libclang-rt-14-dev util-linux python3)

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_if_needed apt-get update -qq
    sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  # Locales the tests use: GBK for url.txt's code page, a comma-decimal one.
  local have
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')
  grep -qx 'zh_cn.gbk' <<<"$have" || sudo_if_needed localedef -i zh_CN -f GBK zh_CN.GBK || true
  grep -qx 'de_de.utf8' <<<"$have" || sudo_if_needed localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
}

build() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)"
}

case "${1:-}" in
  run)
    install_missing
    build
    exec "$build/app/quillmere"
    ;;
  test)
    install_missing
    build
    cd "$build"
    exec "$root/tests/run-gui" ctest --output-on-failure --timeout 300
    ;;
  bench)
    install_missing
    build
    exec "$root/tests/run-gui" "$root/bench/run" "$build"
    ;;
  fuzz)
    install_missing
    build
    for t in fuzz_numbers fuzz_history; do
      "$root/tests/fuzz/run-fuzz" "$root" "$build" "$t" -max_total_time="${FUZZ_SECONDS:-300}"
    done
    ;;
  soak)
    install_missing
    build
    cd "$build"
    QUILL_SOAK_RELOADS=${QUILL_SOAK_RELOADS:-10000} exec "$root/tests/run-gui" \
      ./tests/quill_gui_tests --gtest_filter=FaultsEndToEnd.ShortSoakCountsEveryReload
    ;;
  *)
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
