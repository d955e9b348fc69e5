#!/usr/bin/env bash
# Renders the product artwork (our own design) with ImageMagick and writes the
# committed PNGs: the icon, the logo, the square icon sizes installed on Linux,
# and the copies the interface embeds. Run it after changing the design.
set -euo pipefail
cd "$(dirname "$0")"
magick=/usr/bin/convert
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gold='#d9b45a'
teal='#4fd1c5'
ink='#eef3f5'

# The mark: a ring holding three linked nodes that climb to the right, drawn on
# a 1200 x 1200 transparent canvas.
mark() {
  "$magick" -size 1200x1200 xc:none \
    -fill none -stroke "$gold" -strokewidth 64 -draw "circle 600,600 600,90" \
    -stroke "$teal" -strokewidth 46 \
    -draw "line 330,800 470,400" -draw "line 470,400 870,400" -draw "line 330,800 870,400" \
    -stroke none -fill "$teal" -draw "circle 330,800 330,712" -draw "circle 470,400 470,318" \
    -fill "$gold" -draw "circle 870,400 870,296" \
    "$work/mark.png"
}

icon() {
  "$magick" -size 1530x1536 radial-gradient:'#18343d'-'#040607' "$work/background.png"
  "$magick" -size 1530x1536 xc:none -fill white -draw "roundrectangle 40,40 1490,1496 300,300" \
    "$work/mask.png"
  "$magick" "$work/background.png" "$work/mask.png" -alpha off -compose CopyOpacity -composite \
    "$work/mark.png" -gravity center -compose Over -composite \
    -depth 8 -strip sagewell-icon.png
}

logo() {
  "$magick" -size 2816x1069 xc:none \
    \( "$work/mark.png" -resize 900x900 \) -gravity west -geometry +70+0 -composite \
    -font "$font" -fill "$ink" -pointsize 330 -gravity northwest -annotate +1060+250 'Sagewell' \
    -fill "$teal" -pointsize 150 -kerning 60 -annotate +1075+690 'CLIENT' \
    -depth 8 -strip sagewell-logo.png
}

square_icons() {
  for size in 16 24 32 48 64 128 256 512; do
    mkdir -p "icons/${size}x${size}"
    "$magick" sagewell-icon.png -resize "${size}x${size}" -background none -gravity center \
      -extent "${size}x${size}" -depth 8 -strip "icons/${size}x${size}/sagewell-client.png"
  done
}

mark
icon
logo
square_icons
cp sagewell-icon.png sagewell-logo.png ../../ui/public/
identify sagewell-icon.png sagewell-logo.png
