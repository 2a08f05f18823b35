#!/usr/bin/env bash
# metadata_conversions_test.sh FILTERHOST
# Every conversion between PNG, TIFF and JPEG through filterhost, with the
# metadata written by exiftool and read back by exiftool: Exif (with GPS
# and interoperability directories), XMP, IPTC, the ICC profile,
# orientation, resolution and a text each. The pixels' own tags win over
# stale copies, and thumbnails are dropped.
set -euo pipefail
filterhost=$1
for tool in exiftool convert; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/metadata-conversions.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

convert -size 40x30 -depth 8 gradient:red-blue -type TrueColor -strip "PNG24:$work/base.png"
# A small ICC profile: a version 2 header, a description and four XYZ tags
# (libpng refuses profiles of fewer than four tags).
perl -e '
  my $text = "Test profile\0\0";
  my @tags = (["desc", "desc" . "\0" x 4 . pack("N", length $text) . $text . "\0" x 78]);
  push @tags, [$_, "XYZ " . "\0" x 4 . pack("N3", 0xF6D6, 0x10000, 0xD32D)] for qw(wtpt rXYZ gXYZ bXYZ);
  my ($table, $data, $at) = (pack("N", scalar @tags), "", 132 + 12 * @tags);
  for (@tags) { $table .= $_->[0] . pack("N2", $at + length $data, length $_->[1]); $data .= $_->[1]; }
  my $size = 128 + length($table) + length $data;
  print pack("N", $size), "none", pack("N", 0x02100000), "mntrRGB XYZ ", "\0" x 12, "acsp", "\0" x 28,
        pack("N3", 0xF6D6, 0x10000, 0xD32D), "\0" x 48, $table, $data;' >"$work/p.icc"
convert "$work/base.png" -type TrueColor "$work/base.tif"
convert "$work/base.png" -quality 95 "$work/base.jpg"
convert -size 8x6 xc:gray "$work/thumb.jpg"
for f in png tif jpg; do
  text=(-PNG:Comment="a text")
  [[ $f == jpg ]] && text=(-Comment="a text")
  [[ $f == tif ]] && text=(-ImageDescription="a text")
  thumb=("-ThumbnailImage<=$work/thumb.jpg")
  [[ $f == png ]] && thumb=()
  exiftool -q -q -overwrite_original -Artist="Ann Artist" -GPSLatitude=48.5 -GPSLatitudeRef=N \
    -XMP-dc:Title="An XMP title" -IPTC:Keywords=harbour "-ICC_Profile<=$work/p.icc" -Orientation#=6 \
    -XResolution=300 -YResolution=300 -ResolutionUnit=inches -InteropIndex=R98 -ExifIFD:ExifImageWidth=999 \
    "${text[@]}" "${thumb[@]}" "$work/base.$f"
done

# What must come back: the pattern of exiftool's -G1 -s line for each.
checks=(
  "Exif artist|^\[IFD0\] +Artist +: Ann Artist$"
  "GPS|^\[GPS\] +GPSLatitude +: 48 deg 30' 0.00\"$"
  "interoperability|^\[InteropIFD\] +InteropIndex +: R98"
  "XMP|^\[XMP-dc\] +Title +: An XMP title$"
  "IPTC|^\[IPTC\] +Keywords +: harbour$"
  "ICC profile|^\[ICC_Profile\] +ProfileDescription +: "
  "orientation|Orientation +: Rotate 90 CW$"
  "resolution|(XResolution +: 300|PixelsPerUnitX +: 1181[01])$"
  "text|(Comment|Description) +: a text$"
  "pixel width|^\[ExifIFD\] +ExifImageWidth +: 40$"
)
for a in png tif jpg; do
  for b in png tif jpg; do
    out=$work/out-$a.$b
    if ! "$filterhost" --quiet --param DOGc=100 "$work/base.$a" "$out" 2>"$work/err"; then
      fail "$a -> $b: $(cat "$work/err")"
      continue
    fi
    tags=$(exiftool -a -G1 -s "$out")
    for c in "${checks[@]}"; do
      name=${c%%|*} pattern=${c#*|}
      # TIFF holds no interoperability directory of libtiff's making.
      [[ $b == tif && $name == interoperability ]] && continue
      grep -Eq "$pattern" <<<"$tags" || fail "$a -> $b: $name lost"
    done
    grep -Eq "ThumbnailImage|ThumbnailOffset" <<<"$tags" && fail "$a -> $b: the stale thumbnail is kept"
    grep -Eq "^\[IFD0\] +ImageWidth +: 40$" <<<"$(exiftool -a -G1 -s -ImageWidth "$out")" ||
      [[ $b != tif ]] || fail "$a -> $b: the TIFF's width is not its own"
  done
done
[[ $failures == 0 ]] || { echo "$failures failures" >&2; exit 1; }
echo "every conversion keeps the metadata"
