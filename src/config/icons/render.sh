#!/bin/sh
# Regenerates the application icon set from icon.svg. The outputs are
# committed; the build uses them as they are and does not run this script.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -eu
cd "$(dirname "$0")"

for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" icon.svg --output "${size}x${size}.png"
done
# The double-density 128 icon is the 256 px image under the name bundles expect.
cp 256x256.png 128x128@2x.png

# The Windows icon group: six 32-bit images.
convert 16x16.png 24x24.png 32x32.png 48x48.png 64x64.png 256x256.png icon.ico
