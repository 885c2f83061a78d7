#!/bin/sh
# Draws the company information view's bitmaps (24-bit BMP) into this folder, each file named after
# the resource id QVBoard registers it under: the next-symbol arrow on its magenta key, the tab
# rows' arrow strip (five states of a left and a right arrow) and their four tab backgrounds.
# Needs ImageMagick; run by hand when the pictures change.
set -eu
cd "$(dirname "$0")"
convert -size 18x18 xc:'rgb(255,0,255)' +antialias -fill 'rgb(255,220,0)' -stroke 'rgb(255,220,0)' \
  -draw 'polygon 3,6 9,6 9,2 16,9 9,16 9,12 3,12' -type TrueColor BMP3:16000_next_arrow.bmp
# Arrow strip: five states (normal, hover, pressed, disabled, focus), each a left and a right
# arrow of 12 x 16.
set --
x=0
for shade in 200 255 150 90 230; do
  l=$x r=$((x + 12))
  set -- "$@" -fill "rgb($shade,$shade,$shade)" \
    -draw "polygon $((l + 8)),3 $((l + 8)),13 $((l + 3)),8" -draw "polygon $((r + 4)),3 $((r + 4)),13 $((r + 9)),8"
  x=$((x + 24))
done
convert -size 120x16 xc:'rgb(96,96,96)' "$@" -type TrueColor BMP3:16003_tab_arrows.bmp
# Tab backgrounds, 20 x 20 each: normal, hover, selected, disabled.
convert -size 80x20 xc:'rgb(96,96,96)' \
  -fill 'rgb(112,112,112)' -draw 'rectangle 1,2 18,19' \
  -fill 'rgb(150,150,150)' -draw 'rectangle 21,2 38,19' \
  -fill 'rgb(230,230,230)' -draw 'rectangle 41,1 58,19' \
  -fill 'rgb(80,80,80)' -draw 'rectangle 61,2 78,19' -type TrueColor BMP3:16004_tab_backgrounds.bmp
