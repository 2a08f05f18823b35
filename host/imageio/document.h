// The host's document: one image held in memory in the host's own sample
// conventions, with what is needed to write it back as its file was.
//
// Host conventions (what a plug-in receives):
//   8-bit   0..255
//   16-bit  0..32768 (the interface's 16-bit scale, not 0..65535)
//   32-bit  float 0..1
//   CMYK    8-bit 255 = no ink; 16-bit 0 = no ink
//   Lab     L 0..top; a and b offset so that 128 (8-bit) / 16384 (16-bit) is 0
// Multichannel planes and extra planes (alpha, spot) carry the file's values
// on the host's scale, without inversion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imageio {

enum class Mode { grey, rgb, cmyk, lab, multichannel };

enum class FileFormat { unknown, png, tiff, jpeg };

// What an extra plane means, as the file tells it.
enum class ExtraKind { unspecified, associatedAlpha, unassociatedAlpha };

enum class ResolutionUnit { none, inch, centimetre, metre };

struct Resolution {
  bool present = false;
  double x = 0;
  double y = 0;
  ResolutionUnit unit = ResolutionUnit::none;  // none: only the aspect ratio is known
};

// A text of the file (PNG text chunks, JPEG comments, TIFF ASCII tags under
// the keyword of the PNG convention).
struct TextEntry {
  std::string key;
  std::string value;
  bool compressed = false;     // PNG zTXt / compressed iTXt
  bool international = false;  // PNG iTXt (UTF-8)
  std::string language;        // iTXt only
  std::string translatedKey;   // iTXt only
};

// A JPEG marker segment kept as it was (APPn other than JFIF, the ICC profile
// and APP14, which the writer makes itself).
struct RawMarker {
  int code = 0;
  std::vector<uint8_t> data;
};

struct Metadata {
  std::vector<uint8_t> icc;
  std::string iccName;  // PNG iCCP name
  Resolution resolution;
  int orientation = 0;        // 1..8 when the file states one, else 0
  std::vector<uint8_t> exif;  // TIFF-structured Exif block, without the "Exif\0\0" prefix
  std::vector<uint8_t> xmlPacket;  // the XMP packet, whatever the format held it in
  std::vector<uint8_t> iptc;       // IPTC-IIM records
  std::vector<TextEntry> texts;
  std::vector<RawMarker> jpegMarkers;
  // PNG colour space chunks; kept when the output is a PNG too.
  int srgbIntent = -1;  // -1: no sRGB chunk
  double gamma = 0;     // 0: no gAMA chunk
  bool hasChromaticities = false;
  double chromaticities[8] = {};  // white x, y, red x, y, green x, y, blue x, y
  // TIFF inks of separated images.
  int inkSet = 0;  // 0: not stated
  std::string inkNames;  // NUL-separated names as the tag holds them
};

// How the file stored its samples, so that a file written back keeps them.
struct FileConventions {
  FileFormat format = FileFormat::unknown;
  int bitsPerSample = 8;     // in the file (1, 2, 4, 8, 16, 32)
  bool floatSamples = false;
  // TIFF
  int photometric = -1;      // TIFF Photometric value; -1 when not from a TIFF
  bool minIsWhite = false;
  bool separatePlanes = false;
  int compression = 1;       // TIFF Compression value
  int predictor = 1;
  bool tiled = false;
  std::vector<int> extraSampleValues;  // the TIFF ExtraSamples tag as read
  // PNG
  bool interlaced = false;
  bool palette = false;
  bool transparentColour = false;  // tRNS turned into an alpha plane
  // JPEG
  bool cmykInverted = false;  // CMYK samples stored with 255 = no ink (APP14 present)
  int lumaHSampling = 2;
  int lumaVSampling = 2;
  bool progressive = false;
};

struct Document {
  int width = 0;
  int height = 0;
  int depth = 8;  // bits per sample: 8, 16 or 32 (float)
  Mode mode = Mode::grey;
  int colourPlanes = 1;
  int extraPlanes = 0;
  std::vector<ExtraKind> extraKinds;  // one per extra plane

  // Host samples, rows from the top, every plane interleaved per pixel. Only
  // the vector of the document's depth is used.
  std::vector<uint8_t> samples8;
  std::vector<uint16_t> samples16;
  std::vector<float> samples32;

  // The file's own value of every sample, for depths whose host scale cannot
  // hold every file value: 16-bit 0..65535 with the format's conventions
  // undone (min-is-white inverted back, signed Lab offset, ...); 32-bit the
  // float as read before clamping. A host sample still equal to the host
  // value of its file value is written back as that file value.
  std::vector<uint16_t> fileValues16;
  std::vector<float> fileValues32;

  Metadata meta;
  FileConventions file;

  int planes() const { return colourPlanes + extraPlanes; }
  size_t bytesPerSample() const { return static_cast<size_t>(depth / 8); }
  size_t samplesPerRow() const { return static_cast<size_t>(width) * static_cast<size_t>(planes()); }
  size_t rowBytes() const { return samplesPerRow() * bytesPerSample(); }
  // The first byte of row y of the host samples.
  uint8_t* rowData(int y);
  const uint8_t* rowData(int y) const;
};

// Largest width and height: the interface's rectangles are 16-bit.
constexpr int kMaxDimension = 32767;
// Most planes per pixel a document may have.
constexpr int kMaxPlanes = 64;

// How messages name page index (from 0) of count pages of file: the file
// alone when it has one page, else "file (page 2 of 3)".
std::string PageName(const std::string& file, int index, int count);

// Colour planes of a mode (multichannel: 0, the caller says how many).
int ColourPlanesOf(Mode mode);
const char* ModeName(Mode mode);
const char* FormatName(FileFormat format);

// A size for messages: "704 KiB", "12.5 MiB", "3.25 GiB", close enough to
// tell two sizes apart.
std::string SizeText(uint64_t bytes);

// The memory available when this was first asked (a run asks at its start):
// the system's MemAvailable, else the physical memory.
uint64_t MemoryAvailable();
// The memory limit in force: maxBytes, or MemoryAvailable() when 0.
uint64_t MemoryLimit(uint64_t maxBytes);

// Checks the shape of a document and the memory it needs (samples and file
// values, computed in 64 bits) against maxBytes (0: the memory available).
// On success, returns true and the byte count in *bytes.
bool CheckDocumentShape(int width, int height, int depth, int planes, uint64_t maxBytes,
                        uint64_t* bytes, std::string& error);

// The document's shape and file conventions, without samples or metadata.
Document ShapeOf(const Document& doc);

// The bytes the document's samples and file values hold now.
uint64_t HeldBytes(const Document& doc);

// Sizes the vectors of the document's depth for all rows at once (zeroed):
// for callers that build a document themselves.
bool AllocateDocument(Document& doc, int width, int height, int depth, Mode mode,
                      int colourPlanes, int extraPlanes, std::string& error);

}  // namespace imageio
