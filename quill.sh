#!/usr/bin/env bash
# Set-up, build, run and test Quillmere on Debian 12.
#   ./quill.sh run     install what is missing, build, install for this user
#                      (or update), start the installed program
#   ./quill.sh install build (Release) and install for this user, no root:
#                      the program with url.txt in ~/.local/lib/quillmere,
#                      quillmere on ~/.local/bin, the menu entry and icons
#   ./quill.sh uninstall  remove what install put there; url.txt is kept
#   ./quill.sh test    install what is missing, build (Linux and Windows), run every
#                      test (the Windows ones under Wine)
#   ./quill.sh bench   install what is missing, build, run the benchmarks
#   ./quill.sh fuzz    build the fuzz targets with clang and run them for longer
#   ./quill.sh soak    10,000 reloads at 0.02 s against a local server
#   ./quill.sh windows install what is missing, cross-build the 32-bit Windows
#                      program and pack dist/quillmere-win32.zip
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")"
root=$PWD
build=${QUILL_BUILD:-$root/build}

packages=(g++ cmake make pkg-config libwxgtk3.2-dev libwxgtk-webview3.2-dev
  libgtk-3-dev libwebkit2gtk-4.0-dev bubblewrap xdg-dbus-proxy libx11-dev libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils fonts-noto-cjk locales libc-l10n wx3.2-i18n
  clang clang-format libclang-rt-14-dev util-linux python3 python3-pyatspi at-spi2-core dbus-daemon orca
  desktop-file-utils appstream libglib2.0-bin libgtk-3-bin openbox xfwm4 wmctrl weston openssl)

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the given packages that aren't installed yet.
install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_if_needed apt-get update -qq
    sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

install_missing() {
  install_packages "${packages[@]}"
  # Locales the tests use: GBK and Big5 for url.txt's code page, Chinese in
  # UTF-8, a comma-decimal one, and the two whose ANSI code pages (950, 932)
  # Wine takes for the Windows checks. Listed in /etc/locale.gen, so that a
  # later upgrade of the locales package, which rebuilds the archive from that
  # list, keeps them.
  local wanted=("zh_CN.GBK GBK" "zh_CN.UTF-8 UTF-8" "de_DE.UTF-8 UTF-8" "zh_TW BIG5"
    "zh_TW.UTF-8 UTF-8" "ja_JP.UTF-8 UTF-8") missing_locale=0 entry
  for entry in "${wanted[@]}"; do
    if ! grep -qx "$entry" /etc/locale.gen 2>/dev/null; then
      sudo_if_needed sed -i "s/^# *${entry}\$/${entry}/" /etc/locale.gen
      grep -qx "$entry" /etc/locale.gen || echo "$entry" | sudo_if_needed tee -a /etc/locale.gen >/dev/null
      missing_locale=1
    fi
  done
  local have
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')
  for name in zh_cn.gbk zh_cn.utf8 de_de.utf8 zh_tw zh_tw.utf8 ja_jp.utf8; do grep -qx "$name" <<<"$have" || missing_locale=1; done
  if [ "$missing_locale" -eq 1 ]; then sudo_if_needed locale-gen >/dev/null; fi
}

# --- the 32-bit Windows program, cross-built with MinGW-w64 -------------------

windows_packages=(g++-mingw-w64-i686 mingw-w64-tools libz-mingw-w64-dev ninja-build binutils-mingw-w64-i686
  googletest wine wine32:i386 xvfb xauth xdotool fonts-noto-cjk python3)
wx_version=3.2.2
# Everything the wx build depends on; a change makes a new cache entry.
wx_options=(--host=i686-w64-mingw32 --disable-shared --enable-monolithic --enable-unicode
  --with-msw --without-libpng --without-libjpeg --without-libtiff --without-expat --without-nanosvg
  --disable-svg --disable-arttango --with-zlib=sys --without-liblzma --without-opengl
  --disable-aui --disable-html --disable-htmlhelp --disable-stc --disable-richtext
  --disable-propgrid --disable-ribbon --disable-xrc --disable-mediactrl --disable-sockets
  --disable-ipv6 --disable-protocols --disable-url --disable-fs_inet --disable-webrequest
  --disable-webviewedge --enable-webview --enable-webviewie --disable-debug_info
  --disable-mshtmlhelp --disable-postscript --disable-printarch --disable-richtooltip)
wx_cache=${QUILL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmere}

install_windows_missing() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    sudo_if_needed dpkg --add-architecture i386
  fi
  install_packages "${windows_packages[@]}"
}

# wxWidgets for MSW from Debian's own source package, static and monolithic,
# installed under the cache outside the clone; sets wx_prefix.
build_wx_msw() {
  local key prefix work apt_dir
  key=$(printf '%s\n' "$wx_version" "${wx_options[@]}" "$(i686-w64-mingw32-g++ -dumpversion)" | sha256sum | cut -c1-12)
  prefix=$wx_cache/wx-msw-$wx_version-$key
  wx_prefix=$prefix
  if [ -f "$prefix/.complete" ]; then return; fi
  echo "Building wxWidgets $wx_version for Windows (once; cached in $prefix)"
  work=$(mktemp -d)
  apt_dir=$work/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  # A deb-src entry of our own, so the system's sources stay as they are.
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$apt_dir/sources.list"
  local apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1)
  apt-get "${apt_opts[@]}" update -qq
  (cd "$work" && apt-get "${apt_opts[@]}" source --download-only wxwidgets3.2 >/dev/null)
  mkdir -p "$work/src"
  tar -xf "$work"/wxwidgets3.2_*.orig.tar.* -C "$work/src" --strip-components=1
  mkdir -p "$work/build"
  rm -rf "$prefix"
  # Its output goes to a log, shown only when the build fails.
  if ! (cd "$work/build" && "$work/src/configure" --prefix="$prefix" "${wx_options[@]}" &&
    make -j"$(nproc)" && make install) >"$work/wx-build.log" 2>&1; then
    tail -40 "$work/wx-build.log" >&2
    return 1
  fi
  touch "$prefix/.complete"  # only a whole install counts as cached
  rm -rf "$work"
}

build_windows() {
  build_wx_msw
  cmake -S "$root" -B "$build-win" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" -DQUILL_WX_PREFIX="$wx_prefix" \
    -DQUILLMERE_BENCH=ON >/dev/null
  cmake --build "$build-win"
  mkdir -p "$root/dist"
  i686-w64-mingw32-strip -o "$root/dist/quillmere.exe" "$build-win/app/quillmere.exe"
  rm -f "$root/dist/quillmere-win32.zip"
  (cd "$root/dist" && python3 -m zipfile -c quillmere-win32.zip quillmere.exe)
  echo "dist/quillmere-win32.zip: $(stat -c %s "$root/dist/quillmere-win32.zip") bytes;" \
    "dist/quillmere.exe: $(stat -c %s "$root/dist/quillmere.exe") bytes"
}

build() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)"
}

# Where a per-user install goes: the program in ~/.local/lib/quillmere (the
# engine keeps its own data in the XDG data folder under the program's name,
# which would mix with url.txt), the command in ~/.local/bin, the menu entry,
# icons and metainfo in the XDG data folder.
user_data=${XDG_DATA_HOME:-$HOME/.local/share}
user_lib=$HOME/.local/lib
user_bin=$HOME/.local/bin

# Builds the program alone (Release) and installs it for this user through the
# CMake install rules; an update replaces the program and leaves url.txt.
install_for_user() {
  cmake -S "$root" -B "$build-release" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF \
    -DQUILLMERE_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$HOME/.local" \
    -DCMAKE_INSTALL_DATADIR="$user_data" -DCMAKE_INSTALL_LIBDIR="$user_lib" \
    -DCMAKE_INSTALL_BINDIR="$user_bin" >/dev/null
  cmake --build "$build-release" -j"$(nproc)" --target quillmere
  cmake --install "$build-release" --strip >/dev/null
  echo "Installed: $user_lib/quillmere/quillmere (its history: $user_lib/quillmere/url.txt)"
  case ":$PATH:" in *":$user_bin:"*) ;; *) echo "Note: $user_bin is not on your PATH" ;; esac
}

uninstall_for_user() {
  local size
  rm -f "$user_lib/quillmere/quillmere" "$user_bin/quillmere" \
    "$user_data/applications/org.quillmere.Quillmere.desktop" \
    "$user_data/metainfo/org.quillmere.Quillmere.metainfo.xml"
  for size in 16 24 32 48 64 128 256; do
    rm -f "$user_data/icons/hicolor/${size}x${size}/apps/quillmere.png"
  done
  local theme=$user_data/icons/hicolor
  if [ -d "$theme" ]; then
    if [ -z "$(find "$theme" -type f ! -name icon-theme.cache -print -quit)" ]; then
      rm -f "$theme/icon-theme.cache"  # the theme held only ours
    elif command -v gtk-update-icon-cache >/dev/null; then
      gtk-update-icon-cache -q -t -f "$theme" || true
    fi
  fi
  # The folders install made, where they are now empty.
  find "$theme" "$user_data/applications" "$user_data/metainfo" "$user_lib/quillmere" "$user_bin" \
    -depth -type d -empty -delete 2>/dev/null || true
  if [ -f "$user_lib/quillmere/url.txt" ]; then
    echo "Removed Quillmere. Its history is kept: $user_lib/quillmere/url.txt"
  else
    echo "Removed Quillmere."
  fi
}

case "${1:-}" in
  run)
    install_missing
    install_for_user
    exec "$user_lib/quillmere/quillmere"
    ;;
  install)
    install_missing
    install_for_user
    ;;
  uninstall)
    uninstall_for_user
    ;;
  test)
    install_missing
    install_windows_missing
    build_windows
    build -DQUILLMERE_WINDOWS_BUILD="$build-win"
    cd "$build"
    exec "$root/tests/run-gui" ctest --output-on-failure --timeout 300
    ;;
  bench)
    install_missing
    build
    "$root/tests/run-gui" "$root/bench/run" "$build"
    # The Windows address box under Wine, when the Windows build is there
    # (./quill.sh windows).
    if [ -f "$build-win/bench/bench_address_box.exe" ]; then
      "$root/tests/run-gui" python3 "$root/bench/wine_address_box.py" "$build-win"
      "$root/tests/run-gui" python3 "$root/bench/wine_memory.py" "$build-win"
    fi
    ;;
  fuzz)
    install_missing
    build
    for t in fuzz_numbers fuzz_history; do
      "$root/tests/fuzz/run-fuzz" "$root" "$build" "$t" -max_total_time="${FUZZ_SECONDS:-300}"
    done
    ;;
  windows)
    install_windows_missing
    build_windows
    ;;
  soak)
    install_missing
    build
    cd "$build"
    QUILL_SOAK_RELOADS=${QUILL_SOAK_RELOADS:-10000} exec "$root/tests/run-gui" \
      ./tests/quill_gui_tests --gtest_filter=FaultsEndToEnd.ShortSoakCountsEveryReload
    ;;
  *)
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
