#!/bin/sh
# Draws the company information view's bitmaps (24-bit BMP) into this folder, each file named after
# the resource id QVBoard registers it under: the next-symbol arrow on its magenta key, the tab
# rows' arrow strip (five states of a left and a right arrow) and their four tab backgrounds.
# Needs ImageMagick; run by hand when the pictures change.
set -eu
cd "$(dirname "$0")"
convert -size 18x18 xc:'rgb(255,0,255)' +antialias -fill 'rgb(255,220,0)' -stroke 'rgb(255,220,0)' \
  -draw 'polygon 3,6 9,6 9,2 16,9 9,16 9,12 3,12' -type TrueColor BMP3:16000_next_arrow.bmp
# Arrow strip: five rows of states (normal, hover, pressed, pressed under the mouse, disabled), each
# a left and a right arrow of 12 x 16 side by side, as the tab rows cut it.
set --
y=0
for shade in 200 255 150 230 90; do
  t=$y
  set -- "$@" -fill "rgb($shade,$shade,$shade)" \
    -draw "polygon 8,$((t + 3)) 8,$((t + 13)) 3,$((t + 8))" -draw "polygon 16,$((t + 3)) 16,$((t + 13)) 21,$((t + 8))"
  y=$((y + 16))
done
convert -size 24x80 xc:'rgb(96,96,96)' "$@" -type TrueColor BMP3:16003_tab_arrows.bmp
# Tab backgrounds, 20 x 20 each, in rows as the tab rows cut them: normal, under the mouse, selected,
# selected under the mouse, disabled. The selected tab is light under its dark text.
convert -size 20x100 xc:'rgb(96,96,96)' \
  -fill 'rgb(112,112,112)' -draw 'rectangle 1,2 18,19' \
  -fill 'rgb(150,150,150)' -draw 'rectangle 1,22 18,39' \
  -fill 'rgb(230,230,230)' -draw 'rectangle 1,41 18,59' \
  -fill 'rgb(245,245,245)' -draw 'rectangle 1,61 18,79' \
  -fill 'rgb(80,80,80)' -draw 'rectangle 1,82 18,99' -type TrueColor BMP3:16004_tab_backgrounds.bmp
