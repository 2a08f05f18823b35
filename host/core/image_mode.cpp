// Image modes of the interface for the host's documents.
#include "host/core/image_mode.h"

#include "interface/host_interface.h"
#include "platform/control.h"

namespace hostcore {

namespace {

// Counts samples, not bytes, in the one vector that the depth selects. An unknown depth gives 0,
// which cannot equal the product of a document with pixels.
size_t SamplesHeld(const imageio::Document& d) {
  switch (d.depth) {
    case 8: return d.samples8.size();
    case 16: return d.samples16.size();
    case 32: return d.samples32.size();
  }
  return 0;
}

// The image store's bound: below 2^31 bytes, a 6-byte header included.
constexpr uint64_t kStoreLimit = uint64_t{1} << 31;
constexpr uint64_t kStoreHeader = 6;

// The whole-number square root, rounded down, found by counting up: at most 46340 steps for a
// limit below 2^31. It runs only when a refusal message is built.
uint64_t SquareSide(uint64_t pixels) {
  uint64_t side = 0;
  while ((side + 1) * (side + 1) <= pixels) ++side;
  return side;
}

}  // namespace

// Compares pixel counts by dividing the store's limit. With 8-bit RGB at 3 bytes a pixel, (2^31 -
// 1 - 6) / 3 gives 715827880 pixels, a square of side 26754. The plane counts must have been
// checked before, since a negative extraPlanes would turn into a huge unsigned number.
bool WorkingCopyFits(const imageio::Document& d, std::string* why) {
  const bool heldAsRGB = d.mode == imageio::Mode::lab || d.mode == imageio::Mode::cmyk;
  const uint64_t colourPlanes = heldAsRGB ? 3 : uint64_t(d.colourPlanes > 0 ? d.colourPlanes : 1);
  // The larger group decides, not the sum: RGB with 5 extra planes counts as 5, with 2 as 3.
  const uint64_t planes = colourPlanes > uint64_t(d.extraPlanes) ? colourPlanes : uint64_t(d.extraPlanes);
  const uint64_t bytesPerPixel = planes * d.bytesPerSample();
  const uint64_t mostPixels = (kStoreLimit - 1 - kStoreHeader) / bytesPerPixel;
  const uint64_t pixels = uint64_t(d.width) * uint64_t(d.height);
  if (pixels <= mostPixels) return true;
  const std::string mode = std::to_string(d.depth) + "-bit " + imageio::ModeName(d.mode);
  const std::string side = std::to_string(SquareSide(mostPixels));
  *why = "the document is " + std::to_string(d.width) + " x " + std::to_string(d.height) + " pixels of " + mode +
         "; the plug-in's working copy holds at most " + std::to_string(mostPixels) + " pixels (" + side + " x " +
         side + ") of " + mode;
  return false;
}

// Extra planes are not counted here. An 8-bit RGB page of 2000 x 2000 asks for 12000006 bytes; one
// of 1000 x 1000 needs 3000006, below the 4194304 threshold, and passes 0.
void PrepareWorkingCopy(const imageio::Document& d) {
  // The image store's memory bound (a larger copy lives in a file), and the
  // size below which fresh pages cost little.
  constexpr uint64_t kMemoryImageLimit = 536870920, kWorthPreparing = uint64_t{4} << 20;
  const bool heldAsRGB = d.mode == imageio::Mode::lab || d.mode == imageio::Mode::cmyk;
  const uint64_t colourPlanes = heldAsRGB ? 3 : uint64_t(d.colourPlanes > 0 ? d.colourPlanes : 1);
  const uint64_t bytes = uint64_t(d.width) * uint64_t(d.height) * colourPlanes * d.bytesPerSample() + kStoreHeader;
  PlatformPrepareTempMemory(bytes >= kWorthPreparing && bytes <= kMemoryImageLimit ? Size(bytes) : 0);
}

// Returns -1 for a pair without a mode, which ShapeFitsInterface tests as a negative value; 32-bit
// samples exist for grey and RGB only.
SInt16 ImageModeOf(imageio::Mode mode, int depth) {
  using imageio::Mode;
  switch (mode) {
    case Mode::grey:
      return depth == 8 ? plugInModeGrayScale : depth == 16 ? plugInModeGray16 : depth == 32 ? plugInModeGray32 : -1;
    case Mode::rgb:
      return depth == 8 ? plugInModeRGBColor : depth == 16 ? plugInModeRGB48 : depth == 32 ? plugInModeRGB96 : -1;
    case Mode::cmyk:
      return depth == 8 ? plugInModeCMYKColor : depth == 16 ? plugInModeCMYK64 : -1;
    case Mode::lab:
      return depth == 8 ? plugInModeLabColor : depth == 16 ? plugInModeLab48 : -1;
    case Mode::multichannel:
      return depth == 8 ? plugInModeMultichannel : depth == 16 ? plugInModeDeepMultichannel : -1;
  }
  return -1;
}

// Looks at the shape alone, so it also serves a streamed run, whose document has no samples. The
// order matters: depth, sides and planes are settled before WorkingCopyFits divides and casts
// them.
bool ShapeFitsInterface(const imageio::Document& d, std::string* why) {
  if (ImageModeOf(d.mode, d.depth) < 0) {
    *why = std::string("a ") + std::to_string(d.depth) + "-bit " + imageio::ModeName(d.mode) +
           " document has no mode in the plug-in interface";
    return false;
  }
  if (d.width < 1 || d.height < 1) {
    *why = "the document has no pixels";
    return false;
  }
  // RunFilter narrows both sides to SInt16 for its rectangles, so they must be bounded first.
  if (d.width > imageio::kMaxDimension || d.height > imageio::kMaxDimension) {
    *why = "the document is " + std::to_string(d.width) + " x " + std::to_string(d.height) +
           " pixels; the plug-in interface carries at most " + std::to_string(imageio::kMaxDimension) +
           " pixels a side";
    return false;
  }
  // Multichannel counts all its planes as colour planes and may have no extra ones.
  const bool multichannel = d.mode == imageio::Mode::multichannel;
  if (d.colourPlanes < 1 || d.extraPlanes < 0 || d.planes() > imageio::kMaxPlanes ||
      (multichannel ? d.extraPlanes != 0 : d.colourPlanes != imageio::ColourPlanesOf(d.mode))) {
    *why = "the document's planes do not match its mode";
    return false;
  }
  return WorkingCopyFits(d, why);
}

bool DocumentFitsInterface(const imageio::Document& d, std::string* why) {
  if (!ShapeFitsInterface(d, why)) return false;
  // Sides of at most 32767 and at most 64 planes: the product fits easily.
  if (SamplesHeld(d) != size_t(d.width) * size_t(d.height) * size_t(d.planes())) {
    *why = "the document does not hold all its samples";
    return false;
  }
  return true;
}

}  // namespace hostcore
