// JPEG output: 8-bit grey, RGB or CMYK without extra planes, at a given
// quality. CMYK is written with libjpeg's APP14 marker, which says the
// samples are inverted (255 = no ink): the host's own convention.
// As in the reader, every libjpeg call that can jump is made from
// EncodeJpeg, which owns no object with a destructor.
#include <stdio.h>

#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "host/imageio/embedded_metadata.h"
#include "host/imageio/exif.h"
#include "host/imageio/formats.h"

namespace imageio {
namespace {

constexpr size_t kOutputChunk = 64 * 1024;
constexpr size_t kMaxMarkerData = 65533;
constexpr int kApp13 = JPEG_APP0 + 13;

struct JpegWriteState {
  jpeg_error_mgr errors{};
  jmp_buf jump;
  jpeg_destination_mgr destination{};
  jpeg_compress_struct info{};
  bool created = false;
  Sink* sink = nullptr;
  const Document* doc = nullptr;
  int quality = 92;
  const CodecProgress* progress = nullptr;
  const WriteOptions* options = nullptr;
  bool cancelled = false;
  std::vector<uint8_t> output;
  std::vector<uint8_t> exif;  // with its "Exif\0\0" prefix
  char message[JMSG_LENGTH_MAX + 64] = {};

  ~JpegWriteState() {
    if (created) jpeg_destroy_compress(&info);
  }
};

JpegWriteState* StateOf(j_common_ptr info) { return static_cast<JpegWriteState*>(info->client_data); }

void OnJpegError(j_common_ptr info) {
  JpegWriteState* state = StateOf(info);
  if (state->message[0] == 0) (*info->err->format_message)(info, state->message);
  std::longjmp(state->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

void OnInitDestination(j_compress_ptr info) {
  JpegWriteState* state = StateOf(reinterpret_cast<j_common_ptr>(info));
  state->destination.next_output_byte = state->output.data();
  state->destination.free_in_buffer = state->output.size();
}

void Flush(JpegWriteState* state, size_t count) {
  if (!WriteSink(*state->sink, state->output.data(), count)) {
    std::snprintf(state->message, sizeof state->message, "write failed");
    std::longjmp(state->jump, 1);
  }
}

boolean OnEmptyOutput(j_compress_ptr info) {
  JpegWriteState* state = StateOf(reinterpret_cast<j_common_ptr>(info));
  Flush(state, state->output.size());
  OnInitDestination(info);
  return TRUE;
}

void OnTermDestination(j_compress_ptr info) {
  JpegWriteState* state = StateOf(reinterpret_cast<j_common_ptr>(info));
  Flush(state, state->output.size() - state->destination.free_in_buffer);
}

unsigned int Density(double value) {
  if (!(value >= 1.0)) return 1;
  return value > 65535.0 ? 65535u : static_cast<unsigned int>(std::lround(value));
}

void SetDensity(jpeg_compress_struct& info, const Resolution& r) {
  if (!r.present) return;
  double x = r.x, y = r.y;
  switch (r.unit) {
    case ResolutionUnit::none: info.density_unit = 0; break;
    case ResolutionUnit::inch: info.density_unit = 1; break;
    case ResolutionUnit::centimetre: info.density_unit = 2; break;
    case ResolutionUnit::metre:
      info.density_unit = 1;
      x *= 0.0254;
      y *= 0.0254;
      break;
  }
  info.X_density = static_cast<UINT16>(Density(x));
  info.Y_density = static_cast<UINT16>(Density(y));
}

// A marker segment; one that is empty or too long for a segment is left out.
void WriteMarker(jpeg_compress_struct& info, int code, const std::vector<uint8_t>& data) {
  if (!data.empty() && data.size() <= kMaxMarkerData)
    jpeg_write_marker(&info, code, data.data(), static_cast<unsigned int>(data.size()));
}

std::vector<uint8_t> XmpSegment(const std::vector<uint8_t>& packet) {
  if (packet.empty()) return {};
  std::vector<uint8_t> data(kJpegXmpPrefix, kJpegXmpPrefix + sizeof kJpegXmpPrefix);
  data.insert(data.end(), packet.begin(), packet.end());
  return data;
}

bool IsPhotoshopSegment(const std::vector<uint8_t>& data) {
  return data.size() >= sizeof kJpegPhotoshopPrefix &&
         std::memcmp(data.data(), kJpegPhotoshopPrefix, sizeof kJpegPhotoshopPrefix) == 0;
}

void WriteMarkers(JpegWriteState& state) {
  jpeg_compress_struct& info = state.info;
  const Metadata& meta = state.doc->meta;
  if (!state.exif.empty())
    jpeg_write_marker(&info, JPEG_APP0 + 1, state.exif.data(), static_cast<unsigned int>(state.exif.size()));
  if (!meta.icc.empty())
    jpeg_write_icc_profile(&info, meta.icc.data(), static_cast<unsigned int>(meta.icc.size()));
  WriteMarker(info, JPEG_APP0 + 1, XmpSegment(meta.xmlPacket));
  bool iptcWritten = meta.iptc.empty();
  if (state.doc->file.format == FileFormat::jpeg) {
    for (const RawMarker& m : meta.jpegMarkers) {
      if (m.code == kApp13 && IsPhotoshopSegment(m.data)) {
        WriteMarker(info, m.code, PhotoshopSegmentWithIptc(m.data, meta.iptc));
        iptcWritten = true;
      } else {
        WriteMarker(info, m.code, m.data);
      }
    }
  }
  if (!iptcWritten) WriteMarker(info, kApp13, PhotoshopSegmentWithIptc({}, meta.iptc));
  for (const TextEntry& t : meta.texts)
    if (t.key == "Comment" && t.value.size() <= kMaxMarkerData)
      jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(t.value.data()),
                        static_cast<unsigned int>(t.value.size()));
}

bool EncodeJpeg(JpegWriteState& state) {
  jpeg_compress_struct& info = state.info;
  const Document& doc = *state.doc;
  if (setjmp(state.jump)) return false;
  jpeg_create_compress(&info);
  state.created = true;
  info.client_data = &state;
  info.dest = &state.destination;
  info.image_width = static_cast<JDIMENSION>(doc.width);
  info.image_height = static_cast<JDIMENSION>(doc.height);
  info.input_components = doc.colourPlanes;
  info.in_color_space = doc.mode == Mode::grey ? JCS_GRAYSCALE : doc.mode == Mode::rgb ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, state.quality, TRUE);
  if (doc.file.format == FileFormat::jpeg && doc.mode == Mode::rgb && doc.file.lumaHSampling >= 1 &&
      doc.file.lumaHSampling <= 4 && doc.file.lumaVSampling >= 1 && doc.file.lumaVSampling <= 4) {
    info.comp_info[0].h_samp_factor = doc.file.lumaHSampling;
    info.comp_info[0].v_samp_factor = doc.file.lumaVSampling;
  }
  if (doc.file.format == FileFormat::jpeg && doc.file.progressive) jpeg_simple_progression(&info);
  SetDensity(info, doc.meta.resolution);
  jpeg_start_compress(&info, TRUE);
  WriteMarkers(state);
  size_t count = doc.samplesPerRow();
  while (info.next_scanline < info.image_height) {
    if (!RowsArrived(*state.options, int(info.next_scanline) + 1)) {
      state.cancelled = true;
      return false;
    }
    JSAMPROW row = const_cast<JSAMPROW>(doc.samples8.data() + count * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
    if (!TellProgress(*state.progress, info.next_scanline, info.image_height)) {
      state.cancelled = true;
      return false;
    }
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

bool CanWriteJpeg(const Document& doc, std::string& why) {
  if ((doc.mode == Mode::grey || doc.mode == Mode::rgb || doc.mode == Mode::cmyk) && doc.depth == 8 &&
      doc.extraPlanes == 0)
    return true;
  why = std::string("JPEG holds 8-bit grey, RGB or CMYK images without extra planes, not a ") +
        std::to_string(doc.depth) + "-bit " + ModeName(doc.mode) + " document with " +
        std::to_string(doc.extraPlanes) + " extra planes";
  return false;
}

bool WriteJpeg(Sink& sink, const Document& doc, const WriteOptions& options, std::string& why) {
  JpegWriteState state;
  state.sink = &sink;
  state.doc = &doc;
  state.quality = options.jpegQuality < 1 ? 1 : options.jpegQuality > 100 ? 100 : options.jpegQuality;
  state.progress = &options.progress;
  state.options = &options;
  state.output.resize(kOutputChunk);
  std::vector<uint8_t> exif = ExifForOutput(doc);
  if (!exif.empty() && exif.size() + 6 <= kMaxMarkerData) {
    static const uint8_t kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    state.exif.assign(kPrefix, kPrefix + 6);
    state.exif.insert(state.exif.end(), exif.begin(), exif.end());
  }
  state.info.err = jpeg_std_error(&state.errors);
  state.errors.error_exit = OnJpegError;
  state.errors.emit_message = OnJpegMessage;
  state.info.client_data = &state;
  state.destination.init_destination = OnInitDestination;
  state.destination.empty_output_buffer = OnEmptyOutput;
  state.destination.term_destination = OnTermDestination;
  if (!EncodeJpeg(state)) {
    why = state.cancelled ? kCodecCancelled : WriteFailure(sink, state.message);
    return false;
  }
  return true;
}

}  // namespace imageio
