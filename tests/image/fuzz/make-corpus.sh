#!/bin/sh
# Writes the seed corpus of the decoding fuzz targets: a few tiny pictures
# per format, each a different layout or encoding of its reader, made with
# ImageMagick (and exiftool for the metadata blocks). The TIFF seeds also
# take a few of libtiff's pictures from tests/data/libtiff.
#   tests/image/fuzz/make-corpus.sh [corpus-folder]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/corpus}
data=$here/../../data/libtiff
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 12 x 8 colour gradient, its grey and its half-transparent forms.
convert -size 12x8 gradient:red-blue "$work/rgb.png"
convert "$work/rgb.png" -colorspace Gray "$work/grey.png"
convert "$work/rgb.png" \( -size 12x8 gradient:white-black \) -alpha off -compose CopyOpacity -composite "$work/rgba.png"
m() { convert "$@"; }
exif() { exiftool -q -overwrite_original -Orientation#=6 -Make=Vivenza -Model=Seed -XResolution=300 -YResolution=300 \
    -XMP-dc:Title=seed "$1"; }

mkdir -p "$out/tiff" "$out/jpeg" "$out/png" "$out/gif" "$out/bmp" "$out/pnm" "$out/webp"
rm -f "$out"/*/*

t=$out/tiff
m "$work/rgb.png" -compress None "$t/rgb-none.tiff"
m "$work/rgb.png" -compress LZW -define tiff:predictor=2 "$t/rgb-lzw-predictor.tiff"
m "$work/rgba.png" -compress Zip "$t/rgba-deflate.tiff"
m "$work/grey.png" -compress RLE "$t/grey-packbits.tiff"
m "$work/rgb.png" -compress JPEG -quality 80 "$t/rgb-jpeg.tiff"
m "$work/rgb.png" -define tiff:tile-geometry=16x16 -compress LZW "$t/rgb-tiled.tiff"
m "$work/rgb.png" -interlace Plane -compress None "$t/rgb-planar.tiff"
m "$work/rgb.png" -depth 16 -compress None -endian MSB "$t/rgb-16-bigendian.tiff"
m "$work/grey.png" -depth 16 -compress LZW -define tiff:predictor=2 -orient RightTop "$t/grey-16-lzw-turned.tiff"
m "$work/rgba.png" -depth 16 -define tiff:alpha=associated -define tiff:tile-geometry=16x16 -compress Zip \
    "$t/rgba-16-associated-tiled.tiff"
m "$work/rgba.png" -depth 16 -define tiff:alpha=unassociated -interlace Plane -compress None "$t/rgba-16-planar.tiff"
m "$work/rgba.png" -colorspace Gray -depth 16 -compress LZW "$t/grey-alpha-16.tiff"
m "$work/rgb.png" -colorspace CMYK -compress None "$t/cmyk.tiff"
m "$work/grey.png" -monochrome -compress Group4 "$t/bilevel-g4.tiff"
m "$work/rgb.png" -colors 16 -type Palette -compress None "$t/palette.tiff"
m "$work/rgb.png" -compress None "TIFF64:$t/rgb-bigtiff.tiff"
m "$work/rgb.png" "$work/grey.png" -compress LZW "$t/two-pages.tiff"
m "$work/rgb.png" -compress LZW "$t/exif-xmp.tiff" && exif "$t/exif-xmp.tiff"
cp "$data/logluv-3c-16b.tiff" "$data/miniswhite-1c-1b.tiff" "$data/minisblack-2c-8b-alpha.tiff" \
    "$data/palette-1c-4b.tiff" "$data/quad-tile.jpg.tiff" "$t/"

j=$out/jpeg
m "$work/rgb.png" -quality 75 "$j/rgb-420.jpg"
m "$work/rgb.png" -quality 95 -sampling-factor 1x1 "$j/rgb-444.jpg"
m "$work/grey.png" -quality 75 "$j/grey.jpg"
m "$work/rgb.png" -interlace Plane "$j/progressive.jpg"
m "$work/rgb.png" -define jpeg:restart-interval=1 "$j/restart-markers.jpg"
m "$work/rgb.png" -colorspace CMYK "$j/cmyk.jpg"
m "$work/rgb.png" -quality 60 "$j/exif-xmp.jpg" && exif "$j/exif-xmp.jpg"

p=$out/png
m "$work/rgb.png" "PNG24:$p/rgb.png"
m "$work/rgba.png" "PNG32:$p/rgba.png"
m "$work/rgba.png" -colors 8 "PNG8:$p/palette-trns.png"
m "$work/grey.png" -monochrome "$p/bilevel.png"
m "$work/rgb.png" -depth 16 "PNG48:$p/rgb-16.png"
m "$work/rgba.png" -depth 16 -interlace PNG "PNG64:$p/rgba-16-interlaced.png"
m "$work/grey.png" -depth 16 "$p/grey-16.png"
m "$work/rgba.png" -colorspace Gray -depth 8 -define png:color-type=4 "$p/grey-alpha.png"
m "$work/rgb.png" -interlace PNG "PNG24:$p/interlaced.png"
m "$work/rgb.png" -units PixelsPerInch -density 300 "PNG24:$p/phys-300dpi.png"
m "$work/rgb.png" "PNG24:$p/exif-xmp.png" && exif "$p/exif-xmp.png"

g=$out/gif
m "$work/rgb.png" "$g/still.gif"
m "$work/rgba.png" "$g/transparent.gif"
m "$work/rgb.png" -interlace GIF "$g/interlaced.gif"
m -delay 10 "$work/rgb.png" "$work/grey.png" -loop 0 "$g/two-frames.gif"

b=$out/bmp
m "$work/rgb.png" "BMP3:$b/rgb-24.bmp"
m "$work/rgba.png" "BMP:$b/rgba-32-v5.bmp"
m "$work/rgb.png" -colors 16 -type Palette "BMP3:$b/palette.bmp"
m "$work/rgb.png" -colors 200 -type Palette -compress RLE "BMP3:$b/palette-rle8.bmp"
m "$work/grey.png" -monochrome "BMP3:$b/bilevel.bmp"
m "$work/rgb.png" -define bmp:subtype=RGB565 "BMP:$b/rgb-565.bmp"

n=$out/pnm
m "$work/grey.png" -monochrome -compress None "PBM:$n/bilevel-ascii.pbm"
m "$work/grey.png" -monochrome "PBM:$n/bilevel.pbm"
m "$work/grey.png" -compress None "PGM:$n/grey-ascii.pgm"
m "$work/grey.png" "PGM:$n/grey.pgm"
m "$work/rgb.png" -compress None "PPM:$n/rgb-ascii.ppm"
m "$work/rgb.png" "PPM:$n/rgb.ppm"
m "$work/rgb.png" -depth 16 "PPM:$n/rgb-16.ppm"
printf 'P3 2 2 1000\n0 500 1000 1 2 3\n999 998 997 4 5 1000\n' >"$n/maxval-1000-ascii.ppm"

w=$out/webp
m "$work/rgb.png" -quality 75 "$w/lossy.webp"
m "$work/rgb.png" -define webp:lossless=true "$w/lossless.webp"
m "$work/rgba.png" -quality 75 "$w/lossy-alpha.webp"
m -delay 10 "$work/rgb.png" "$work/grey.png" -loop 0 "$w/two-frames.webp"

# Camera raws: synthetic DNGs from the tests' generator (ninja -C build
# make-test-dng), both mosaic layouts, upright and turned.
dng=${MAKE_TEST_DNG:-$here/../../../build/tests/make-test-dng}
if [ -x "$dng" ]; then
    r=$out/raw
    mkdir -p "$r"
    "$dng" "$r/rggb.dng" RGGB 1 32 24
    "$dng" "$r/grbg.dng" GRBG 1 32 24
    "$dng" "$r/rggb-turned.dng" RGGB 6 32 24
    "$dng" "$r/gbrg-half-turn.dng" GBRG 3 40 24
else
    echo "make-corpus.sh: $dng is not built: no camera raw seeds" >&2
fi
