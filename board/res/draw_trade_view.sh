#!/bin/sh
# Draws the trade-signal view's bitmaps (24-bit BMP) into this folder, each file named after the
# resource id QVBoard registers it under: the view's background with the eight strategy labels
# beside their boxes (two groups of four), and the ticked and unticked box. Needs ImageMagick and
# a CJK font; run by hand when the pictures change.
set -eu
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
# Boxes in drawing order: top, strategy kind.
label() { printf -- "-fill rgb(220,220,220) -annotate +30+%d 信号%d " "$(( $1 + 16 ))" "$2"; }
args=""
for box in "28 2" "55 0" "82 6" "109 4" "170 3" "197 1" "224 7" "251 5"; do
  set -- $box
  args="$args $(label "$1" "$2")"
done
# shellcheck disable=SC2086
convert -size 176x300 xc:'rgb(25,25,25)' \
  -fill 'rgb(60,60,60)' -draw 'rectangle 0,22 150,136' -draw 'rectangle 0,164 150,278' \
  -fill 'rgb(25,25,25)' -draw 'rectangle 1,23 149,135' -draw 'rectangle 1,165 149,277' \
  -font "$font" -pointsize 13 -fill 'rgb(230,180,60)' -annotate +4+16 '买入策略' -annotate +4+158 '持仓策略' \
  $args -type TrueColor BMP3:16005_trade_background.bmp
box() {
  convert -size 21x21 xc:'rgb(25,25,25)' -fill 'rgb(25,25,25)' -stroke 'rgb(200,200,200)' \
    -draw 'rectangle 4,4 18,18' "$@" -type TrueColor BMP3:"$out"
}
out=16006_box_ticked.bmp box -stroke 'rgb(211,39,39)' -strokewidth 2 -draw 'polyline 7,11 10,15 16,7'
out=16007_box_unticked.bmp box
