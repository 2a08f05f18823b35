// Whole runs of filterhost as a user starts them, file to file, beside
// `vips copy` of the same file into the same format at the same compression.
#pragma once

// Makes a 4000 x 3000 and a 12000 x 8000 RGB 8-bit photograph (the bundled
// one, enlarged) as an uncompressed TIFF, a deflate TIFF, a PNG and a JPEG,
// times `runs` runs of each command in turn, and prints for each format
//   case=whole_FORMAT[_12000x8000] ours_s=X vips_copy_s=Y ours_peak_mib=A vips_peak_mib=B
// with the median wall times and the median peaks of resident memory, from
// each child's own accounting (its rusage). Prints why and nothing else when
// vips or the programs are missing.
void RunWholeFileCases(int runs);
