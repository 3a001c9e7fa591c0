#!/bin/sh
# Draws the Windows installer's pictures with ImageMagick: the program icon (16, 32 and 48
# pixels) and the folder box's 20 x 20 folder bitmap "MYBMP" (24-bit; its bottom-left pixel's
# colour is the see-through one). The results are committed; run again only to change them.
set -eu
out=$(dirname "$0")/../apps/qav-setup/win32
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Icon: a blue tile with a white arrow pointing down into a tray.
for size in 16 32 48; do
    s=$((size))
    convert -size ${s}x${s} xc:none \
        -fill '#1565c0' -draw "roundrectangle 0,0 $((s-1)),$((s-1)) $((s/6)),$((s/6))" \
        -fill white \
        -draw "polygon $((s*3/8)),$((s/8)) $((s*5/8)),$((s/8)) $((s*5/8)),$((s*7/16)) $((s*13/16)),$((s*7/16)) $((s/2)),$((s*3/4)) $((s*3/16)),$((s*7/16)) $((s*3/8)),$((s*7/16))" \
        -draw "rectangle $((s/8)),$((s*13/16)) $((s*7/8)),$((s*7/8))" \
        "$work/icon$size.png"
done
convert "$work/icon16.png" "$work/icon32.png" "$work/icon48.png" "$out/qav-setup.ico"

# Folder: a tab and a body in folder yellow with a darker outline, on magenta.
convert -size 20x20 xc:'#ff00ff' +antialias \
    -fill '#e8b030' -stroke '#a07010' \
    -draw 'polygon 1,4 7,4 9,6 18,6 18,17 1,17' \
    -fill '#f8d060' -draw 'rectangle 1,8 18,17' \
    -type TrueColor "BMP3:$out/folder.bmp"
