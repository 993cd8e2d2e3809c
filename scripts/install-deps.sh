#!/usr/bin/env bash
# Installs every package that building, running and testing Wendlore needs.
# Idempotent: only packages that are missing are installed. Needs root (apt-get).
# With --fuzz, also what scripts/fuzz.sh needs (clang with libFuzzer).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # Qt 6
  qt6-base-dev qt6-svg-dev qt6-pdf-dev qt6-webengine-dev qt6-image-formats-plugins
  # lrelease, which compiles the interface catalogues into the program
  qt6-l10n-tools
  # Qt's own translations (the file dialog's and the standard buttons' texts)
  qt6-translations-l10n
  # tests
  libgtest-dev libgmock-dev python3 python3-vobject
  # mail, archives, text
  libgmime-3.0-dev libgsf-1-dev zlib1g-dev libarchive-dev libpcre2-dev libicu-dev
  libsqlite3-dev libxml2-dev
  # reference converter of .msg files, used by the tests
  libemail-outlook-message-perl libemail-address-perl
  # documents and images
  libqpdf-dev libpoppler-cpp-dev libssl-dev libtiff-dev libuemf-dev libxlsxwriter-dev libcups2-dev
  # the X server asked whether a compositing manager runs (about box)
  libxcb1-dev
  # vector XPS and EPS pages (Ghostscript's library, and its program for the tests)
  libgs-dev ghostscript
  # Word formats: the office program and the Python bridge its helper drives it through
  libreoffice-writer-nogui python3-uno
  # readers of the workbooks and documents the tests check, independent of ours
  python3-openpyxl python3-docx
  # the C library's data of the locales the tests run the program under
  locales
  # validators used by tests
  qpdf poppler-utils pst-utils pff-tools libgxps-utils libtiff-tools mupdf-tools python3-fonttools gir1.2-gxps-0.1 python3-gi
  # DOCX outputs read back (their ZIP, their XML parts), runs on a disk of
  # their own in a private mount namespace, under a file-size limit
  unzip libxml2-utils util-linux
  # an independent reader of EMF pages (its drawing program, headless)
  libreoffice-draw-nogui
  # a private message bus for the file-manager test
  dbus-daemon
  # the desktop's launcher, as users have it: the tests show that they never
  # start it (each test program finds one of its own first on PATH)
  xdg-utils
  # certificates for the signature tests
  openssl
  # fonts for stable layout
  fonts-liberation fonts-crosextra-carlito fonts-dejavu-core fonts-noto-core
  fonts-noto-cjk fonts-noto-color-emoji
)

if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  export DEBIAN_FRONTEND=noninteractive
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Locales whose numbers are written with a decimal comma: the tests run the
# program under them, as the C library formats numbers after them.
LOCALES=(de_DE.UTF-8 fr_FR.UTF-8)
generate=()
for l in "${LOCALES[@]}"; do
  if ! locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}"; then
    generate+=("$l")
  fi
done
if [ ${#generate[@]} -gt 0 ]; then
  echo "install-deps: generating locales ${generate[*]}"
  for l in "${generate[@]}"; do
    $SUDO sed -i "s/^# *\(${l} UTF-8\)/\1/" /etc/locale.gen
  done
  $SUDO locale-gen
fi
