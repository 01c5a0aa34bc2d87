#!/bin/sh
# Installs the build into a fresh folder and checks that the programs, the
# desktop entry, the metainfo, both icons and the manual pages land where
# the desktop and man look for them, and that the installed desktop files
# pass AppStream's check together.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/vivenza bin/vivenza-batch share/applications/vivenza.desktop \
         share/metainfo/vivenza.metainfo.xml \
         share/icons/hicolor/48x48/apps/vivenza.png share/icons/hicolor/256x256/apps/vivenza.png \
         share/icons/hicolor/48x48/mimetypes/vivenza-gif.png \
         share/man/man1/vivenza.1.gz share/man/man1/vivenza-batch.1.gz; do
    [ -s "$prefix/$f" ] || { echo "missing: $f" >&2; exit 1; }
done
"$prefix/bin/vivenza-batch" help >/dev/null
# The installed pages are the sources, compressed.
for page in vivenza vivenza-batch; do
    gzip -dc "$prefix/share/man/man1/$page.1.gz" | cmp -s - "$(dirname "$0")/../resources/man/$page.1" \
        || { echo "share/man/man1/$page.1.gz is not resources/man/$page.1" >&2; exit 1; }
done
# The id is the desktop entry's name, which the program reports to the
# desktop and which is not reverse-DNS: that finding is only information.
appstreamcli validate-tree --no-net --override=cid-desktopapp-is-not-rdns=info "$prefix" >/dev/null \
    || { appstreamcli validate-tree --no-net --override=cid-desktopapp-is-not-rdns=info "$prefix" >&2; exit 1; }
