#!/bin/sh
# Installs Microsoft's SARIF validator (the npm package @microsoft/sarif-multitool, of the version
# pinned here) into DIR unless that version is there already; its npm cache stays in DIR too.
# Its postinstall, which would mark the program executable, is not run: chmod does it.
#   sarif_validator_install.sh DIR
set -eu
dir=$1
version=5.7.0
tool=$dir/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
if [ -x "$tool" ] && [ "$(cat "$dir/installed" 2>/dev/null)" = "$version" ]; then
  exit 0
fi
command -v npm >/dev/null || { echo "FAIL: npm is missing (Debian package npm)"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
npm install --prefix "$dir" --cache "$dir/npm-cache" --no-audit --no-fund --ignore-scripts \
  --loglevel=error "@microsoft/sarif-multitool@$version" "@microsoft/sarif-multitool-linux@$version"
chmod u+x "$tool"
echo "$version" >"$dir/installed"
