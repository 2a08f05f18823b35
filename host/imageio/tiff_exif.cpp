#include "host/imageio/tiff_exif.h"

#include "host/imageio/exiv2_spelling.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/imageio/exif.h"

namespace imageio {
namespace {

// Pointer tags (Exif, GPS, interoperability directories) and the maker
// note, whose offsets point into the file it came from.
bool IsPointerOrMakerNote(uint16_t tag) { return tag == 0x8769 || tag == 0x8825 || tag == 0xA005 || tag == 0x927C; }

bool IsReal(TIFFDataType type) {
  return type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
}

double RealOf(const Exiv2::Exifdatum& d, long i) {
  if (d.typeId() == Exiv2::unsignedRational || d.typeId() == Exiv2::signedRational) {
    const Exiv2::Rational r = d.toRational(i);
    return r.second == 0 ? 0.0 : static_cast<double>(r.first) / r.second;
  }
  return d.toFloat(i);
}

// The values of d as an array of libtiff's element type for field f.
std::vector<uint8_t> ValuesFor(const TIFFField* f, const Exiv2::Exifdatum& d, long n) {
  const int size = TIFFFieldSetGetSize(f);
  std::vector<uint8_t> out(static_cast<size_t>(n) * static_cast<size_t>(size));
  for (long i = 0; i < n; ++i) {
    uint8_t* at = out.data() + static_cast<size_t>(i) * static_cast<size_t>(size);
    if (IsReal(TIFFFieldDataType(f))) {
      const double v = RealOf(d, i);
      const float narrow = static_cast<float>(v);
      if (size == 8) std::memcpy(at, &v, 8);
      else std::memcpy(at, &narrow, 4);
    } else {
      const int64_t v = IntegerOf(d, i);
      const uint8_t b = static_cast<uint8_t>(v);
      const uint16_t s = static_cast<uint16_t>(v);
      const uint32_t l = static_cast<uint32_t>(v);
      const uint64_t q = static_cast<uint64_t>(v);
      if (size == 1) std::memcpy(at, &b, 1);
      else if (size == 2) std::memcpy(at, &s, 2);
      else if (size == 4) std::memcpy(at, &l, 4);
      else std::memcpy(at, &q, 8);
    }
  }
  return out;
}

// Sets one value on the directory being made, in the C types that
// libtiff's definition of the field asks for. A tag libtiff does not know,
// or one whose type or count does not fit its definition, is left out.
void SetField(TIFF* tif, const Exiv2::Exifdatum& d) {
  const uint32_t tag = d.tag();
  const TIFFField* f = TIFFFindField(tif, tag, TIFF_ANY);
  const long n = d.count();
  if (!f || n <= 0 || IsPointerOrMakerNote(d.tag())) return;
  const bool ascii = d.typeId() == Exiv2::asciiString;
  if (TIFFFieldDataType(f) == TIFF_ASCII) {
    if (ascii) TIFFSetField(tif, tag, d.toString().c_str());
    return;
  }
  if (ascii || TIFFFieldSetGetSize(f) <= 0) return;
  const std::vector<uint8_t> values = ValuesFor(f, d, n);
  const int readCount = TIFFFieldReadCount(f);
  if (TIFFFieldPassCount(f)) {
    if (TIFFFieldSetGetCountSize(f) == 4) TIFFSetField(tif, tag, static_cast<uint32_t>(n), values.data());
    else if (n <= 65535) TIFFSetField(tif, tag, static_cast<int>(n), values.data());
  } else if (readCount == 1 && n == 1) {
    if (IsReal(TIFFFieldDataType(f))) TIFFSetField(tif, tag, RealOf(d, 0));
    else if (TIFFFieldSetGetSize(f) == 8) TIFFSetField(tif, tag, static_cast<uint64_t>(IntegerOf(d)));
    else TIFFSetField(tif, tag, static_cast<uint32_t>(IntegerOf(d)));
  } else if (readCount == n) {
    TIFFSetField(tif, tag, values.data());
  }
}

// The Exif block as it is written for doc, decoded.
bool Decode(const Document& doc, Exiv2::ExifData* data) {
  const std::vector<uint8_t> exif = ExifForOutput(doc);
  if (exif.empty()) return false;
  try {
    Exiv2::ExifParser::decode(*data, exif.data(), static_cast<uint32_t>(exif.size()));
  } catch (...) {
    return false;
  }
  return !data->empty();
}

bool HasGroup(const Exiv2::ExifData& data, const char* group) {
  for (const Exiv2::Exifdatum& d : data)
    if (d.groupName() == group) return true;
  return false;
}

// Writes the data's values of group as a custom directory; *offset 0 when
// the group has none.
bool WriteDirectory(TIFF* tif, const Exiv2::ExifData& data, const char* group, int (*create)(TIFF*),
                    uint64_t* offset) {
  *offset = 0;
  if (!HasGroup(data, group)) return true;
  // Creating a directory does not free the values of the one before.
  TIFFFreeDirectory(tif);
  if (create(tif) != 0) return false;
  for (const Exiv2::Exifdatum& d : data)
    if (d.groupName() == group) SetField(tif, d);
  return TIFFWriteCustomDirectory(tif, offset) != 0;
}

// The IPTC records as libtiff defines their tag: bytes, or (in older
// definitions) longs, padded.
void SetIptc(TIFF* tif, const std::vector<uint8_t>& iptc) {
  const TIFFField* f = TIFFFindField(tif, TIFFTAG_RICHTIFFIPTC, TIFF_ANY);
  if (iptc.empty() || !f || iptc.size() >= (uint64_t{1} << 31)) return;
  const size_t size = TIFFFieldSetGetSize(f) == 4 ? 4 : 1;
  std::vector<uint8_t> values((iptc.size() + size - 1) / size * size, 0);
  std::memcpy(values.data(), iptc.data(), iptc.size());
  TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, static_cast<uint32_t>(values.size() / size), values.data());
}

}  // namespace

bool WriteTiffExifDirectories(TIFF* tif, const Document& doc, TiffExifOffsets* offsets) {
  *offsets = TiffExifOffsets{};
  Exiv2::ExifData data;
  if (!Decode(doc, &data) || (!HasGroup(data, "Photo") && !HasGroup(data, "GPSInfo"))) return true;
  bool ok = false;
  try {
    ok = WriteDirectory(tif, data, "Photo", TIFFCreateEXIFDirectory, &offsets->exif) &&
         WriteDirectory(tif, data, "GPSInfo", TIFFCreateGPSDirectory, &offsets->gps);
  } catch (...) {
    ok = false;
  }
  TIFFFreeDirectory(tif);
  TIFFCreateDirectory(tif);
  return ok;
}

void SetTiffExifTags(TIFF* tif, const Document& doc, const TiffExifOffsets& offsets) {
  Exiv2::ExifData data;
  if (Decode(doc, &data)) {
    try {
      for (const Exiv2::Exifdatum& d : data)
        if (d.groupName() == "Image") SetField(tif, d);
    } catch (...) {
      // a value exiv2 cannot convert: the rest of the page stands
    }
  }
  if (offsets.exif) TIFFSetField(tif, TIFFTAG_EXIFIFD, offsets.exif);
  if (offsets.gps) TIFFSetField(tif, TIFFTAG_GPSIFD, offsets.gps);
  SetIptc(tif, doc.meta.iptc);
}

}  // namespace imageio
