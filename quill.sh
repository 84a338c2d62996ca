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
  libgtk-3-dev libwebkit2gtk-4.0-dev bubblewrap xdg-dbus-proxy libx11-dev libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils fonts-noto-cjk locales libc-l10n wx3.2-i18n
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
  # Locales the tests use: GBK for url.txt's code page, Chinese in UTF-8, a
  # comma-decimal one. Listed in /etc/locale.gen, so that a later upgrade of
  # the locales package, which rebuilds the archive from that list, keeps them.
  local wanted=("zh_CN.GBK GBK" "zh_CN.UTF-8 UTF-8" "de_DE.UTF-8 UTF-8") missing_locale=0 entry
  for entry in "${wanted[@]}"; do
    if ! grep -qx "$entry" /etc/locale.gen 2>/dev/null; then
      sudo_if_needed sed -i "s/^# *${entry}\$/${entry}/" /etc/locale.gen
      grep -qx "$entry" /etc/locale.gen || echo "$entry" | sudo_if_needed tee -a /etc/locale.gen >/dev/null
      missing_locale=1
    fi
  done
  local have
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')
  for name in zh_cn.gbk zh_cn.utf8 de_de.utf8; do grep -qx "$name" <<<"$have" || missing_locale=1; done
  if [ "$missing_locale" -eq 1 ]; then sudo_if_needed locale-gen >/dev/null; fi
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
