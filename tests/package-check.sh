#!/bin/sh
# Builds the Debian package with CPack, unpacks it into a scratch root and
# runs the programs from there: they must find everything they link among
# Debian's libraries, and the package must declare those libraries and what
# the programs run at run time as its dependencies.
set -eu
build=$1
sample=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log" >&2; exit 1; }
set -- "$scratch"/out/vivenza_*.deb
[ -f "$1" ] || { echo "no package written" >&2; exit 1; }
deb=$1

[ "$(dpkg-deb --field "$deb" Package)" = vivenza ] || { echo "the package is not called vivenza" >&2; exit 1; }
depends=$(dpkg-deb --field "$deb" Depends)
for package in libqt6widgets6 libqt6gui6 libqt6core6 libtiff6 libjpeg62-turbo libpng16-16 ghostscript qt6-qpa-plugins; do
    case ", $depends," in
        *", $package "* | *", $package,"*) ;;
        *) echo "the package does not depend on $package: $depends" >&2; exit 1 ;;
    esac
done

dpkg-deb -x "$deb" "$scratch/root"
for f in usr/bin/vivenza usr/bin/vivenza-batch usr/share/applications/vivenza.desktop \
         usr/share/metainfo/vivenza.metainfo.xml usr/share/icons/hicolor/256x256/apps/vivenza.png \
         usr/share/man/man1/vivenza.1.gz usr/share/man/man1/vivenza-batch.1.gz; do
    [ -s "$scratch/root/$f" ] || { echo "not in the package: $f" >&2; exit 1; }
done
for program in vivenza vivenza-batch; do
    if ldd "$scratch/root/usr/bin/$program" | grep -q 'not found'; then
        ldd "$scratch/root/usr/bin/$program" >&2
        exit 1
    fi
done
unset LD_LIBRARY_PATH
"$scratch/root/usr/bin/vivenza-batch" --help | grep -q '^Usage: vivenza-batch' \
    || { echo "the packaged vivenza-batch --help printed no usage" >&2; exit 1; }
"$scratch/root/usr/bin/vivenza-batch" info "$sample" | grep -q ': 480 x 360 pixels' \
    || { echo "the packaged vivenza-batch cannot read the sample image" >&2; exit 1; }
