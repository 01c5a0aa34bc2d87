#!/bin/sh
# Installs the build into a fresh folder and checks that the programs, the
# desktop entry and both icons land where the desktop looks for them.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/vivenza bin/vivenza-batch share/applications/vivenza.desktop \
         share/icons/hicolor/48x48/apps/vivenza.png share/icons/hicolor/256x256/apps/vivenza.png \
         share/icons/hicolor/48x48/mimetypes/vivenza-gif.png; do
    [ -s "$prefix/$f" ] || { echo "missing: $f" >&2; exit 1; }
done
"$prefix/bin/vivenza-batch" help >/dev/null
