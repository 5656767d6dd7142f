#!/usr/bin/env bash
# Renders the application icon's PNG sizes for the hicolor theme from the SVG
# (needs rsvg-convert from librsvg2-bin); run after changing the drawing and
# commit the PNGs. The window's own icon is the 64-pixel one.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
svg="$here/app/desktop/karvista.svg"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$here/app/desktop/hicolor/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$here/app/desktop/hicolor/${size}x${size}/karvista.png"
done
cp "$here/app/desktop/hicolor/64x64/karvista.png" "$here/app/icons/karvista.png"
