#!/usr/bin/env bash
# Remakes the program's pictures from shapes and text: the main window's
# background and completion pictures, the chevron of the hide button, the
# action dialog's banner and its run and save pictures, the pause and play
# icons of the taskbar thumbnail and the program's icon.
# Needs ImageMagick and the Liberation fonts (Debian packages imagemagick,
# fonts-liberation2); the results are committed, so a build never needs them.
# Every picture is drawn at each size it is shipped in (1x and 2x for the
# window's pictures, each icon size on its own), never stretched.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")
im=/usr/bin/convert   # the real ImageMagick, not a wrapper earlier on PATH
bold=/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
regular=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
yellow='#FFE226' red='#F03433' accent='#F13836'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A length of the 96-DPI design at scale $s, as ImageMagick wants it.
s=1
p() { awk -v v="$1" -v s="$s" 'BEGIN { printf "%g", v * s }'; }

# The red band with the logo and the tag line over the yellow area, 508 x 210;
# further drawing is appended by the caller.
band() {
  "$im" -size "$(p 508)x$(p 210)" xc:"$yellow" \
    -fill "$red" -draw "rectangle 0,0 $(p 507.99),$(p 54.99)" \
    -fill '#00000018' -draw "rectangle 0,$(p 55) $(p 507.99),$(p 55.99)" \
    -fill white -draw "path 'M $(p 36),$(p 9) L $(p 48),$(p 9) L $(p 48),$(p 26) L $(p 57),$(p 26) L $(p 42),$(p 43) L $(p 27),$(p 26) L $(p 36),$(p 26) Z'" \
    -fill "$yellow" -draw "roundrectangle $(p 27),$(p 45) $(p 57),$(p 49) $(p 2),$(p 2)" \
    -fill white -font "$bold" -pointsize "$(p 26)" -annotate "+$(p 66)+$(p 33)" 'Vrbolan' \
    -font "$regular" -pointsize "$(p 11)" -annotate "+$(p 67)+$(p 48)" \
    'rychlé a spolehlivé stahování softwaru' "$@"
}

for s in 1 2; do
  suffix=$([ "$s" = 1 ] && echo "" || echo "@${s}x")
  band -strip "PNG24:$out/background$suffix.png"
  # The completion: a clock beside a thank-you and the notice that the
  # program closes.
  band -fill white -stroke black -strokewidth "$(p 2.5)" \
    -draw "circle $(p 62),$(p 124) $(p 62),$(p 96)" \
    -stroke black -strokewidth "$(p 3)" -draw "line $(p 62),$(p 124) $(p 62),$(p 106)" \
    -draw "line $(p 62),$(p 124) $(p 75),$(p 131)" \
    -stroke none -fill black -draw "circle $(p 62),$(p 124) $(p 62),$(p 121.5)" \
    -fill "$accent" -font "$bold" -pointsize "$(p 17)" -annotate "+$(p 108)+$(p 118)" \
    'Děkujeme, soubor byl úspěšně stažen.' \
    -fill black -font "$regular" -pointsize "$(p 13)" -annotate "+$(p 108)+$(p 141)" \
    'Program se za chvíli sám ukončí.' \
    -strip "PNG24:$out/completion$suffix.png"
  # The action dialog's banner: the band and its question above the name.
  band -fill black -font "$bold" -pointsize "$(p 13)" -gravity north \
    -annotate "+0+$(p 66)" 'Co se má stát se souborem po stažení?' \
    -strip "PNG24:$out/banner$suffix.png"
  # The run picture, 43 x 43: a window of four blue panes.
  "$im" -size "$(p 43)x$(p 43)" xc:none -fill '#1E6FD9' \
    -draw "roundrectangle $(p 4),$(p 4) $(p 20.5),$(p 20.5) $(p 2),$(p 2)" \
    -draw "roundrectangle $(p 22.5),$(p 4) $(p 39),$(p 20.5) $(p 2),$(p 2)" \
    -draw "roundrectangle $(p 4),$(p 22.5) $(p 20.5),$(p 39) $(p 2),$(p 2)" \
    -draw "roundrectangle $(p 22.5),$(p 22.5) $(p 39),$(p 39) $(p 2),$(p 2)" \
    -strip "PNG32:$out/run$suffix.png"
  # The save picture, 43 x 43: a white arrow down in a blue circle.
  "$im" -size "$(p 43)x$(p 43)" xc:none -fill '#1E6FD9' \
    -draw "circle $(p 21.5),$(p 21.5) $(p 21.5),$(p 1.5)" -fill white \
    -draw "path 'M $(p 17.5),$(p 9) L $(p 25.5),$(p 9) L $(p 25.5),$(p 21) L $(p 32),$(p 21) L $(p 21.5),$(p 33) L $(p 11),$(p 21) L $(p 17.5),$(p 21) Z'" \
    -strip "PNG32:$out/save$suffix.png"
  # The hide button's downward chevron, 25 x 25, transparent around it.
  "$im" -size "$(p 25)x$(p 25)" xc:none -fill black \
    -draw "path 'M $(p 5.5),$(p 10.4) L $(p 7.6),$(p 8.3) L $(p 12.5),$(p 13.2) L $(p 17.4),$(p 8.3) L $(p 19.5),$(p 10.4) L $(p 12.5),$(p 17.4) Z'" \
    -strip "PNG32:$out/chevron$suffix.png"
done

# The thumbnail icons, 16 pixels at 96 DPI, drawn at each size Windows picks.
for size in 32 24 20 16; do
  s=$(awk -v z="$size" 'BEGIN { print z / 16 }')
  "$im" -size "${size}x${size}" xc:none -fill black \
    -draw "rectangle $(p 3.5),$(p 2.5) $(p 6.5),$(p 13.5)" \
    -draw "rectangle $(p 9.5),$(p 2.5) $(p 12.5),$(p 13.5)" "PNG32:$tmp/pause-$size.png"
  "$im" -size "${size}x${size}" xc:none -fill black \
    -draw "path 'M $(p 4),$(p 2.5) L $(p 13),$(p 8) L $(p 4),$(p 13.5) Z'" "PNG32:$tmp/play-$size.png"
done
for icon in pause play; do
  "$im" "$tmp/$icon"-{32,24,20,16}.png "$out/$icon.ico"
done

# The program's icon from its drawing, each size rendered at four times its
# size and then reduced, so edges stay clean at 16 pixels too.
for size in 48 32 24 16; do
  "$im" -background none -density $((72 * size * 4 / 256)) "$here/icon.svg" \
    -filter Lanczos -resize "${size}x${size}" "PNG32:$tmp/icon-$size.png"
done
"$im" "$tmp"/icon-48.png "$tmp"/icon-32.png "$tmp"/icon-24.png "$tmp"/icon-16.png "$out/vrbolan.ico"
ls -l "$out"/*.png "$out"/*.ico | awk '{ print "wrote " $NF }'
