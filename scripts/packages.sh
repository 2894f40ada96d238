# Sourced by the scripts: installs the Debian packages the project needs, or says how to.

# What building and running the programs needs (scripts/run).
SARVIK_PACKAGES=(
  cmake g++ make gettext rapidjson-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  fonts-dejavu-core fonts-liberation2 qt6-translations-l10n
)
# What scripts/run needs besides on a machine without a display: a virtual one (xvfb-run).
SARVIK_HEADLESS_PACKAGES=(xvfb xauth)
# What the tests, the benchmarks and the Debian package need besides (scripts/test).
SARVIK_TEST_PACKAGES=(
  clang libclang-rt-14-dev ninja-build
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-apps imagemagick xclip
  dbus-daemon at-spi2-core python3-pyatspi
  binutils srecord time python3 dpkg-dev file lintian git man-db strace
  gcc-arm-none-eabi binutils-arm-none-eabi gcc-avr binutils-avr
  locales libc-l10n vim-nox python3-intelhex firmware-microbit-micropython
  acl attr
  xdg-utils libfile-mimeinfo-perl shared-mime-info desktop-file-utils
  nlohmann-json3-dev libsimdjson-dev neovim emacs-nox elpa-eglot
)
# npm comes with Node.js where Node.js came from its own packages (which conflict with Debian's
# npm); elsewhere Debian's npm brings it.
command -v npm >/dev/null || SARVIK_TEST_PACKAGES+=(npm)

# Installs whichever of the given packages are missing; as a non-root user, prints the line to run.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
