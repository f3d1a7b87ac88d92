#!/bin/bash
# Makes in folder $1 every file the ipptool suites $2... name: the sample
# documents the printer takes (PDF, JPEG, 600 dpi 8-bit grey PWG raster)
# drawn by MuPDF from pages of their own, every other one empty (ipptool
# refuses a suite when a file it names is missing, even for tests it
# skips).
set -euo pipefail
folder=$1
shift
cd "$folder"
for suite in "$@"; do grep -ho 'FILE [^ $]*' "$suite" | awk '{print $2}' || true; done | sort -u | while read -r file; do
  [ -n "$file" ] || continue
  mkdir -p "$(dirname "$file")"
  : > "$file"
done

# A page of `width` x `height` points with text and a grey frame, `pages` times.
page_pdf() {
  local out=$1 width=$2 height=$3 pages=$4 spec
  spec=$(mktemp -p "$folder")
  for n in $(seq "$pages"); do
    {
      echo "%%MediaBox 0 0 $width $height"
      echo "%%Font F1 Helvetica"
      echo "0.5 g 20 20 $((width - 40)) $((height - 40)) re 4 w S"
      echo "BT /F1 24 Tf 48 $((height - 72)) Td (Page $n) Tj ET"
      echo "0.2 g 48 48 $((width / 3)) $((height / 4)) re f"
    } > "$spec.$n"
  done
  mutool create -o "$out" $(for n in $(seq "$pages"); do echo "$spec.$n"; done)
  rm -f "$spec" "$spec".*
}

page_pdf document-a4.pdf 595 842 3
page_pdf document-letter.pdf 612 792 3
page_pdf onepage-a4.pdf 595 842 1
page_pdf onepage-letter.pdf 612 792 1
page_pdf photo-4x6.pdf 288 432 1
gs -q -dSAFER -sDEVICE=jpeg -r100 -o color.jpg photo-4x6.pdf
gs -q -dSAFER -sDEVICE=jpeggray -r100 -o gray.jpg photo-4x6.pdf
raster=pwg-raster-samples-600dpi/sgray-8
mkdir -p "$raster"
for name in document-a4 document-letter onepage-a4 onepage-letter; do
  mutool draw -q -F pwg -r 600 -c gray -o "$raster/$name-sgray-8-600dpi.pwg" "$name.pdf"
done
for name in color.jpg-4x6 gray.jpg-4x6; do
  mutool draw -q -F pwg -r 600 -c gray -o "$raster/$name-sgray-8-600dpi.pwg" photo-4x6.pdf
done
