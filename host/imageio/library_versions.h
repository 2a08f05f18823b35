// The versions of the image libraries that this program runs with.
#pragma once
#include <string>

namespace imageio {

// "libpng 1.6.39", "libtiff 4.5.0", "libjpeg-turbo 2.1.5 (libjpeg 6b)": each
// asked of the library itself where it can tell, so that a newer shared
// library than the one built against shows as what it is.
std::string PngLibraryVersion();
std::string TiffLibraryVersion();
std::string JpegLibraryVersion();

}  // namespace imageio
