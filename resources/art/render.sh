#!/bin/sh
# Regenerates the PNG pictures in resources/ from the SVG sources in this folder.
# Needs ImageMagick (convert) and its SVG delegate rsvg-convert (Debian: librsvg2-bin).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# No time stamps in the PNG files, so re-rendering gives identical bytes.
nodate="-strip -define png:exclude-chunks=date,time"

mkdir -p "$out/images" "$out/icons"

# Side picture: 164 x 314, 256 colours.
convert -background none "$here/image1.svg" -background '#0B2470' -flatten \
    -dither FloydSteinberg -colors 256 $nodate "PNG8:$out/images/image1.png"

# Button pictures: opaque, on a magenta (#FF00FF) ground. The program treats the
# colour of the bottom-left pixel as transparent, so the edge of the sphere is
# made hard (alpha threshold at 50 %) to leave no pinkish fringe.
for name in update close; do
    convert -background none "$here/$name.svg" \
        -channel A -threshold 50% +channel \
        -background '#FF00FF' -flatten $nodate "PNG24:$out/images/$name.png"
done

# Program icon at several sizes, transparent background.
for n in 16 24 32 48 64 128; do
    sed "s/width=\"128\" height=\"128\"/width=\"$n\" height=\"$n\"/" \
        "$here/icon.svg" > "$tmp/icon-$n.svg"
    convert -background none "$tmp/icon-$n.svg" $nodate "PNG32:$out/icons/icon-$n.png"
done
