# Sourced by the scripts: installs the Debian packages the project needs, or says how to.

SARVIK_PACKAGES=(
  cmake g++ clang libclang-rt-14-dev make
  libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  xvfb xauth xdotool x11-utils x11-apps imagemagick
  fonts-dejavu-core fonts-liberation2 qt6-translations-l10n
  binutils srecord time python3 dpkg-dev file lintian
  locales libc-l10n
)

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
