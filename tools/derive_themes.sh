#!/usr/bin/env bash
# Re-derives the theme variants under content/themes/ with the authoring tool, the way a designer
# would: pick the two sky colours, derive sky and fogs from the gradient, stage the world colours and
# add them. Needs a build (./dev build). Usage: tools/derive_themes.sh [path/to/stampede-author]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
author="${1:-./build/release/stampede-author}"

# name  sky-low  sky-high  fog  ground  decor  obstacles
variants=(
  "CoastDay      #BFE8FF #2F86E0 #A8D6F7 #A3B4C4 #5FB0E8 #E8413E"
  "CoastEvening  #FFC7A0 #5A4FA8 #E3A9A3 #A99BAA #8E6CC8 #F0504A"
  "DesertNoon    #FCE7B8 #6FB6E8 #F2DDB6 #E6C287 #D2904A #B4432F"
  "DesertSunset  #FFB36B #A8406A #EE8E6C #D49762 #B0603A #6E2A46"
  "AlpineMorning #EAF5FF #7FA4F0 #DCE8F8 #D5E0EC #6E8FB5 #2F7D55"
  "AlpineNight   #3A4C8A #0E1433 #27346A #7F8DAD #42558C #E6B84A"
)

for line in "${variants[@]}"; do
  read -r name low high fog ground decor obstacles <<<"$line"
  file="content/themes/$name.json"
  [ -f "$file" ] || echo '{}' >"$file"
  "$author" OnGradientColorsChanged --theme "$name" --zero "$low" --one "$high" >/dev/null
  "$author" OnFogPercentageChanged --theme "$name" --fog-percent 35 >/dev/null
  "$author" OnHeightFogPercentageChanged --theme "$name" --height-fog-percent 10 >/dev/null
  "$author" ColorWithPalette --theme "$name" --group S_RendererFog --color "$fog" >/dev/null
  "$author" ColorWithPalette --theme "$name" --group Ground --color "$ground" >/dev/null
  "$author" ColorWithPalette --theme "$name" --group Decor --color "$decor" >/dev/null
  "$author" ColorWithPalette --theme "$name" --group Obstacles --color "$obstacles" >/dev/null
  "$author" AddFromList --theme "$name"
done
