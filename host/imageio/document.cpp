/*
 * Checks, describes and sizes the in-memory document, and supplies the names and size texts used
 * in messages. StartDocument runs the steps in order: SetShape passes CheckDocumentShape before it
 * changes the document, the acceptShape callback may then refuse, and only after that does
 * ReserveSamples take memory. AllocateDocument shares SetShape but creates zeroed samples at once.
 * Where no limit is given, the checks use one memory figure measured at the first request.
 */
#include "host/imageio/document.h"

#include "host/imageio/formats.h"

#include <unistd.h>

#include <cstdio>
#include <new>

namespace imageio {

uint8_t* Document::rowData(int y) {
  // The offset counts samples, not bytes, so it is added before the cast to bytes. Neither y nor
  // the vector's size is checked: after ReserveSamples alone the vectors are still empty, and a
  // row exists only once its samples have been added.
  size_t offset = static_cast<size_t>(y) * samplesPerRow();
  switch (depth) {
    case 8: return samples8.data() + offset;
    case 16: return reinterpret_cast<uint8_t*>(samples16.data() + offset);
    default: return reinterpret_cast<uint8_t*>(samples32.data() + offset);
  }
}

const uint8_t* Document::rowData(int y) const {
  // The other overload only computes an address, so casting const away modifies nothing.
  return const_cast<Document*>(this)->rowData(y);
}

std::string PageName(const std::string& file, int index, int count) {
  if (count <= 1) return file;
  return file + " (page " + std::to_string(index + 1) + " of " + std::to_string(count) + ")";
}

int ColourPlanesOf(Mode mode) {
  switch (mode) {
    case Mode::grey: return 1;
    case Mode::rgb: return 3;
    case Mode::cmyk: return 4;
    case Mode::lab: return 3;
    // Zero is not a usable count: SetShape refuses it, so a multichannel caller must pass its own
    // number.
    case Mode::multichannel: return 0;
  }
  return 0;
}

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::grey: return "grey";
    case Mode::rgb: return "RGB";
    case Mode::cmyk: return "CMYK";
    case Mode::lab: return "Lab";
    case Mode::multichannel: return "multichannel";
  }
  return "?";
}

const char* FormatName(FileFormat format) {
  switch (format) {
    case FileFormat::png: return "PNG";
    case FileFormat::tiff: return "TIFF";
    case FileFormat::jpeg: return "JPEG";
    case FileFormat::unknown: break;
  }
  return "unknown";
}

static uint64_t PhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it cannot tell; 8 GiB is assumed then.
  if (pages <= 0 || pageSize <= 0) return uint64_t{8} << 30;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// What the system says it can give without swapping (MemAvailable), else
// the physical memory.
static uint64_t MemoryAvailableNow() {
  FILE* info = std::fopen("/proc/meminfo", "r");
  // Stays 0 when the file cannot be opened or has no matching line, which selects the fallback
  // below.
  unsigned long long kib = 0;
  char line[256];
  while (info && std::fgets(line, sizeof line, info))
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  if (info) std::fclose(info);
  return kib > 0 ? uint64_t(kib) << 10 : PhysicalMemory();
}

uint64_t MemoryAvailable() {
  // Initialised once per process, so later checks use the same figure even after documents have
  // taken memory.
  static const uint64_t available = MemoryAvailableNow();
  return available;
}

uint64_t MemoryLimit(uint64_t maxBytes) { return maxBytes != 0 ? maxBytes : MemoryAvailable(); }

std::string SizeText(uint64_t bytes) {
  // Rounds up, so that a single byte reads "1 KiB" and only 0 reads "0 KiB".
  if (bytes < (uint64_t(1) << 20)) return std::to_string((bytes + 1023) >> 10) + " KiB";
  char text[32];
  if (bytes < (uint64_t(1) << 30)) std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(1 << 20));
  else std::snprintf(text, sizeof text, "%.2f GiB", double(bytes) / double(1 << 30));
  return text;
}

bool CheckDocumentShape(int width, int height, int depth, int planes, uint64_t maxBytes,
                        uint64_t* bytes, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "the image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return false;
  }
  if (width > kMaxDimension || height > kMaxDimension) {
    error = "the image is " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels; documents wider or taller than " + std::to_string(kMaxDimension) +
            " pixels are not supported";
    return false;
  }
  if (depth != 8 && depth != 16 && depth != 32) {
    error = std::to_string(depth) + "-bit documents are not supported";
    return false;
  }
  if (planes <= 0 || planes > kMaxPlanes) {
    error = "the image has " + std::to_string(planes) + " samples per pixel; at most " +
            std::to_string(kMaxPlanes) + " are supported";
    return false;
  }
  // Each factor is below 2^16, so the product fits easily in 64 bits.
  uint64_t samples = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                     static_cast<uint64_t>(planes);
  uint64_t perSample = static_cast<uint64_t>(depth / 8);
  // For example, 4000 x 3000 RGB at 16 bits has 36,000,000 samples, which need 144,000,000 bytes
  // with their file values.
  uint64_t total = samples * perSample * (depth == 8 ? 1 : 2);  // samples and file values
  uint64_t limit = MemoryLimit(maxBytes);
  if (total > limit) {
    error = "the image needs " + SizeText(total) + " of memory, more than the memory limit of " +
            SizeText(limit) + (maxBytes != 0 ? " set for the run" : " available");
    return false;
  }
  // SetShape passes null here, as it needs only the verdict.
  if (bytes) *bytes = total;
  return true;
}

static bool SetShape(Document& doc, int width, int height, int depth, Mode mode, int colourPlanes,
                     int extraPlanes, uint64_t maxBytes, std::string& error) {
  // Tested before the two are added, since a negative extra count could hide in a valid sum: 4 and
  // -1 would pass as 3 planes.
  if (colourPlanes <= 0 || extraPlanes < 0) {
    error = "invalid plane counts";
    return false;
  }
  // Nothing in the document changes before this succeeds, so a refused shape leaves the earlier
  // one and its samples in place.
  if (!CheckDocumentShape(width, height, depth, colourPlanes + extraPlanes, maxBytes, nullptr, error))
    return false;
  doc.width = width;
  doc.height = height;
  doc.depth = depth;
  doc.mode = mode;
  doc.colourPlanes = colourPlanes;
  doc.extraPlanes = extraPlanes;
  doc.extraKinds.assign(static_cast<size_t>(extraPlanes), ExtraKind::unspecified);
  // Vectors of every depth are emptied, so a document used again cannot mix samples of its former
  // shape with the new one.
  doc.samples8.clear();
  doc.samples16.clear();
  doc.samples32.clear();
  doc.fileValues16.clear();
  doc.fileValues32.clear();
  return true;
}

bool DescribeDocument(Document& doc, int width, int height, int depth, Mode mode, int colourPlanes,
                      int extraPlanes, const ReadOptions& options, std::string& error) {
  if (!SetShape(doc, width, height, depth, mode, colourPlanes, extraPlanes, options.maxBytes, error))
    return false;
  // The callback sees the new shape with empty sample vectors. If it refuses, the document keeps
  // that shape; when no callback is set, the shape is accepted.
  return !options.acceptShape || options.acceptShape(doc, error);
}

bool StartDocument(Document& doc, int width, int height, int depth, Mode mode, int colourPlanes,
                   int extraPlanes, const ReadOptions& options, std::string& error) {
  return DescribeDocument(doc, width, height, depth, mode, colourPlanes, extraPlanes, options, error) &&
         ReserveSamples(doc, error);
}

bool ReserveSamples(Document& doc, std::string& error) {
  const int width = doc.width, height = doc.height, depth = doc.depth;
  size_t count = doc.samplesPerRow() * static_cast<size_t>(height);
  // Only capacity is set aside and the sizes stay 0, so rows have to be appended rather than
  // written through rowData. Reserving the full count now reports a lack of memory before decoding
  // and spares regrowth, which would briefly hold two copies.
  try {
    switch (depth) {
      case 8: doc.samples8.reserve(count); break;
      case 16: doc.samples16.reserve(count); doc.fileValues16.reserve(count); break;
      default: doc.samples32.reserve(count); doc.fileValues32.reserve(count); break;
    }
  } catch (const std::bad_alloc&) {
    error = "out of memory for a " + std::to_string(width) + " x " + std::to_string(height) + " image";
    return false;
  }
  return true;
}

Document ShapeOf(const Document& doc) {
  // Copied field by field so that the large vectors are never duplicated; a new field that belongs
  // to the shape must be added here as well.
  Document shape;
  shape.width = doc.width;
  shape.height = doc.height;
  shape.depth = doc.depth;
  shape.mode = doc.mode;
  shape.colourPlanes = doc.colourPlanes;
  shape.extraPlanes = doc.extraPlanes;
  shape.extraKinds = doc.extraKinds;
  shape.file = doc.file;
  return shape;
}

uint64_t HeldBytes(const Document& doc) {
  // Counts sizes, not capacity: directly after ReserveSamples the result is 0, and it grows as
  // rows are appended.
  return doc.samples8.size() + 2 * uint64_t(doc.samples16.size() + doc.fileValues16.size()) +
         4 * uint64_t(doc.samples32.size() + doc.fileValues32.size());
}

bool AllocateDocument(Document& doc, int width, int height, int depth, Mode mode,
                      int colourPlanes, int extraPlanes, std::string& error) {
  // The 0 selects the available memory as the limit. That check counts file values too, but only
  // host samples are created below; the file value vectors stay empty.
  if (!SetShape(doc, width, height, depth, mode, colourPlanes, extraPlanes, 0, error)) return false;
  size_t count = doc.samplesPerRow() * static_cast<size_t>(height);
  try {
    switch (depth) {
      case 8: doc.samples8.assign(count, 0); break;
      case 16: doc.samples16.assign(count, 0); break;
      default: doc.samples32.assign(count, 0.0f); break;
    }
  } catch (const std::bad_alloc&) {
    error = "out of memory for a " + std::to_string(width) + " x " + std::to_string(height) + " image";
    return false;
  }
  return true;
}

}  // namespace imageio
