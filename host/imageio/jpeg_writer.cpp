// JPEG output: 8-bit grey, RGB or CMYK without extra planes, at a given
// quality. CMYK is written with libjpeg's APP14 marker, which says the
// samples are inverted (255 = no ink): the host's own convention.
// As in the reader, every libjpeg call that can jump is made from
// EncodeJpeg, which owns no object with a destructor.
#include <stdio.h>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/imageio/embedded_metadata.h"
#include "host/imageio/exif.h"
#include "host/imageio/formats.h"
#include "host/imageio/jpeg_strips.h"
#include "host/imageio/parallel_rows.h"

namespace imageio {
namespace {

// Encodes a document as JPEG by one of two routes: a single compressor that feeds the sink through
// a buffer, or strips compressed separately in memory and joined in order. WriteJpeg prepares the
// main state, asks a probe compressor for the MCU size, plans the strips and picks the route. Both
// routes take their settings from Configure, so a strip's header and tables fit the whole file. On
// the strip route the main state creates no compressor; it carries the sink, the options and the
// outcome. Prepare has to run before a compressor starts, since libjpeg's errors leave by longjmp
// through the state it sets up.
constexpr size_t kOutputChunk = 64 * 1024;
// A segment's 16-bit length counts its own two bytes, so 65535 - 2 bytes are left for data.
constexpr size_t kMaxMarkerData = 65533;
constexpr int kApp13 = JPEG_APP0 + 13;

// One compressor with all that its callbacks need. libjpeg keeps pointers to members of this
// struct and the callbacks find it through client_data, so it must stay at one address while in
// use.
struct JpegWriteState {
  jpeg_error_mgr errors{};
  jmp_buf jump;
  jpeg_destination_mgr destination{};
  jpeg_compress_struct info{};
  // Set once jpeg_create_compress has returned, so that the destructor destroys only a compressor
  // that exists.
  bool created = false;
  Sink* sink = nullptr;
  const Document* doc = nullptr;
  int quality = 92;
  const CodecProgress* progress = nullptr;
  const WriteOptions* options = nullptr;
  bool cancelled = false;
  // The buffer behind the sink destination. It stays empty in the probe and the strips, which do
  // not use that destination.
  std::vector<uint8_t> output;
  const std::vector<uint8_t>* exif = nullptr;  // with its "Exif\0\0" prefix
  char message[JMSG_LENGTH_MAX + 64] = {};
  unsigned char* memory = nullptr;  // a strip's file, compressed in memory
  unsigned long memorySize = 0;

  ~JpegWriteState() {
    if (created) jpeg_destroy_compress(&info);
    std::free(memory);
  }
};

JpegWriteState* StateOf(j_common_ptr info) { return static_cast<JpegWriteState*>(info->client_data); }

// libjpeg requires that error_exit does not return. The jump lands in the function that called
// setjmp on this state, which must still be running. A message already there is kept, as it is
// nearer the cause.
void OnJpegError(j_common_ptr info) {
  JpegWriteState* state = StateOf(info);
  if (state->message[0] == 0) (*info->err->format_message)(info, state->message);
  std::longjmp(state->jump, 1);
}

// Replaces the default handler, which would print warnings to stderr.
void OnJpegMessage(j_common_ptr, int) {}

// Also called after each flush, to rewind to the start of the buffer.
void OnInitDestination(j_compress_ptr info) {
  JpegWriteState* state = StateOf(reinterpret_cast<j_common_ptr>(info));
  state->destination.next_output_byte = state->output.data();
  state->destination.free_in_buffer = state->output.size();
}

// Runs beneath libjpeg calls that have no way to return a failure, so a failed write leaves by the
// same jump as a library error.
void Flush(JpegWriteState* state, size_t count) {
  if (!WriteSink(*state->sink, state->output.data(), count)) {
    std::snprintf(state->message, sizeof state->message, "write failed");
    std::longjmp(state->jump, 1);
  }
}

boolean OnEmptyOutput(j_compress_ptr info) {
  JpegWriteState* state = StateOf(reinterpret_cast<j_common_ptr>(info));
  // libjpeg expects the whole buffer to be written here, whatever free_in_buffer says at this
  // moment.
  Flush(state, state->output.size());
  OnInitDestination(info);
  // FALSE would ask the compressor to suspend, for which this code makes no provision.
  return TRUE;
}

void OnTermDestination(j_compress_ptr info) {
  JpegWriteState* state = StateOf(reinterpret_cast<j_common_ptr>(info));
  // Only the used part: with 60000 of the 65536 bytes still free, 5536 are written.
  Flush(state, state->output.size() - state->destination.free_in_buffer);
}

unsigned int Density(double value) {
  // Written as a negation so that NaN, too, becomes 1.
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
      // JFIF has no unit for dots per metre, so these become dots per inch: 11811 per metre x
      // 0.0254 is 299.9994, stored as 300.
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
  // Without a packet there must be no bare prefix either: WriteMarker skips the empty result.
  if (packet.empty()) return {};
  std::vector<uint8_t> data(kJpegXmpPrefix, kJpegXmpPrefix + sizeof kJpegXmpPrefix);
  data.insert(data.end(), packet.begin(), packet.end());
  return data;
}

bool IsPhotoshopSegment(const std::vector<uint8_t>& data) {
  return data.size() >= sizeof kJpegPhotoshopPrefix &&
         std::memcmp(data.data(), kJpegPhotoshopPrefix, sizeof kJpegPhotoshopPrefix) == 0;
}

// Must run between jpeg_start_compress and the first scanline, the only span in which libjpeg
// accepts markers.
void WriteMarkers(JpegWriteState& state) {
  jpeg_compress_struct& info = state.info;
  const Metadata& meta = state.doc->meta;
  if (!state.exif->empty())
    jpeg_write_marker(&info, JPEG_APP0 + 1, state.exif->data(), static_cast<unsigned int>(state.exif->size()));
  // Not bound by kMaxMarkerData: libjpeg splits a long profile over several APP2 segments.
  if (!meta.icc.empty())
    jpeg_write_icc_profile(&info, meta.icc.data(), static_cast<unsigned int>(meta.icc.size()));
  WriteMarker(info, JPEG_APP0 + 1, XmpSegment(meta.xmlPacket));
  // True from the start when there is no IPTC, so that no segment is made for it below. Otherwise
  // it goes into a Photoshop segment kept from the source JPEG or, if there is none, into a new
  // one.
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
  // Unlike WriteMarker, this writes an empty comment as an empty segment.
  for (const TextEntry& t : meta.texts)
    if (t.key == "Comment" && t.value.size() <= kMaxMarkerData)
      jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(t.value.data()),
                        static_cast<unsigned int>(t.value.size()));
}

// The settings every compressor of the file shares, for `height` rows.
void Configure(JpegWriteState& state, JDIMENSION height) {
  jpeg_compress_struct& info = state.info;
  const Document& doc = *state.doc;
  info.image_width = static_cast<JDIMENSION>(doc.width);
  info.image_height = height;
  info.input_components = doc.colourPlanes;
  info.in_color_space = doc.mode == Mode::grey ? JCS_GRAYSCALE : doc.mode == Mode::rgb ? JCS_RGB : JCS_CMYK;
  // Needs the input colour space set above, and resets quality, sampling, restart interval and
  // density, so all of those have to be set after it.
  jpeg_set_defaults(&info);
  // TRUE holds the quantisation values to 255, as baseline JPEG requires.
  jpeg_set_quality(&info, state.quality, TRUE);
  // An RGB document that came from a JPEG keeps its luma sampling. Component 0 is luma after the
  // conversion to YCbCr and the chroma components stay at 1x1, so luma factors of 2x1 give 4:2:2.
  // Other documents get the library's default.
  if (doc.file.format == FileFormat::jpeg && doc.mode == Mode::rgb && doc.file.lumaHSampling >= 1 &&
      doc.file.lumaHSampling <= 4 && doc.file.lumaVSampling >= 1 && doc.file.lumaVSampling <= 4) {
    info.comp_info[0].h_samp_factor = doc.file.lumaHSampling;
    info.comp_info[0].v_samp_factor = doc.file.lumaVSampling;
  }
  if (doc.file.format == FileFormat::jpeg && doc.file.progressive) jpeg_simple_progression(&info);
  SetDensity(info, doc.meta.resolution);
}

void StartCompressor(JpegWriteState& state) {
  jpeg_create_compress(&state.info);
  state.created = true;
  state.info.client_data = &state;
}

// Rows [first, first + count) of the document to the compressor, a few at a time.
void WriteRows(JpegWriteState& state, int first, int count) {
  const size_t rowSize = state.doc->samplesPerRow();
  JSAMPROW rows[16];
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, 16);
    for (int i = 0; i < n; ++i)
      rows[i] = const_cast<JSAMPROW>(state.doc->samples8.data() + rowSize * size_t(first + done + i));
    // Advances by the number of rows the library says it took, so rows not taken are offered
    // again.
    done += int(jpeg_write_scanlines(&state.info, rows, JDIMENSION(n)));
  }
}

// The whole image by one compressor, straight to the sink, row by row as
// the rows arrive.
bool EncodeJpeg(JpegWriteState& state) {
  jpeg_compress_struct& info = state.info;
  // Errors raised further down come back here. The compressor is left to the state's destructor,
  // on this path as on the cancelled ones.
  if (setjmp(state.jump)) return false;
  StartCompressor(state);
  info.dest = &state.destination;
  Configure(state, static_cast<JDIMENSION>(state.doc->height));
  jpeg_start_compress(&info, TRUE);
  WriteMarkers(state);
  while (info.next_scanline < info.image_height) {
    // Waits before the row is touched: row 0 needs one row to have arrived, hence the + 1.
    if (!RowsArrived(*state.options, int(info.next_scanline) + 1)) {
      state.cancelled = true;
      return false;
    }
    WriteRows(state, int(info.next_scanline), 1);
    if (!TellProgress(*state.progress, info.next_scanline, info.image_height)) {
      state.cancelled = true;
      return false;
    }
  }
  // Flushes the last part of the buffer, so a write can still fail here and jump.
  jpeg_finish_compress(&info);
  return true;
}

// One strip as a file of its own in memory; the first strip's file carries
// the markers, and its header becomes the file's.
bool EncodeStrip(JpegWriteState& state, int first, int count, unsigned interval) {
  jpeg_compress_struct& info = state.info;
  if (setjmp(state.jump)) return false;
  StartCompressor(state);
  // The library allocates the buffer and sets its final address and size in jpeg_finish_compress,
  // so both are to be read only after this function returns true.
  jpeg_mem_dest(&info, &state.memory, &state.memorySize);
  Configure(state, static_cast<JDIMENSION>(count));
  // After Configure, whose defaults would clear it. A strip holds at most this many MCUs, so no
  // restart marker falls inside it; JoinStrip puts them between strips.
  info.restart_interval = interval;
  jpeg_start_compress(&info, TRUE);
  if (first == 0) WriteMarkers(state);
  WriteRows(state, first, count);
  jpeg_finish_compress(&info);
  return true;
}

// The MCU of the file's settings, in pixels, as a compressor set up for
// them says; false when it cannot be set up.
bool McuSize(JpegWriteState& probe, int& width, int& height) {
  if (setjmp(probe.jump)) return false;
  StartCompressor(probe);
  // The height does not affect the sampling factors, so one row will do; nothing is compressed.
  Configure(probe, 1);
  int h = 1, v = 1;
  for (int c = 0; c < probe.info.num_components; ++c) {
    h = std::max(h, probe.info.comp_info[c].h_samp_factor);
    v = std::max(v, probe.info.comp_info[c].v_samp_factor);
  }
  // A scan of one component is not interleaved, so its MCU is a single 8x8 block whatever the
  // factors. Three components with 2x2 luma give 16x16.
  width = (probe.info.num_components == 1 ? 1 : h) * DCTSIZE;
  height = (probe.info.num_components == 1 ? 1 : v) * DCTSIZE;
  return true;
}

// A compressor's state for the file's settings, its errors caught.
void Prepare(JpegWriteState& state, const Document& doc, int quality, const std::vector<uint8_t>* exif) {
  state.doc = &doc;
  state.quality = quality;
  state.exif = exif;
  state.info.err = jpeg_std_error(&state.errors);
  state.errors.error_exit = OnJpegError;
  state.errors.emit_message = OnJpegMessage;
  // Set before the compressor is created, so that an error during creation already finds its
  // state.
  state.info.client_data = &state;
}

bool WriteFailed(JpegWriteState& state) {
  std::snprintf(state.message, sizeof state.message, "write failed");
  return false;
}

// The strips' files joined into one: the first file's header with the
// image's height, then each strip's scan data after a restart marker.
bool JoinStrip(JpegWriteState& main, JpegWriteState& strip, int index, int height) {
  size_t heightAt = 0, begin = 0, end = 0;
  if (!FindJpegScan(strip.memory, strip.memorySize, heightAt, begin, end)) {
    std::snprintf(main.message, sizeof main.message, "a strip came out of the compressor malformed");
    return false;
  }
  if (index == 0) {
    // The strip's header gives only the strip's own rows. The field is two bytes, high byte first:
    // 5000 is 0x13, 0x88.
    strip.memory[heightAt] = static_cast<unsigned char>(height >> 8);
    strip.memory[heightAt + 1] = static_cast<unsigned char>(height);
    // Keeps everything before the scan data, so this header and its markers become the file's.
    begin = 0;
  } else {
    // Restart markers run from RST0 to RST7 and start over: strip 1 follows RST0, strip 8 RST7,
    // strip 9 RST0 again.
    const uint8_t restart[2] = {0xFF, static_cast<uint8_t>(JPEG_RST0 + (index - 1) % 8)};
    if (!WriteSink(*main.sink, restart, 2)) return WriteFailed(main);
  }
  // `end` lies before the strip's own end marker, which must not appear in the middle of the file.
  return WriteSink(*main.sink, strip.memory + begin, end - begin) || WriteFailed(main);
}

// The image's strips compressed on every thread as their rows arrive, and
// written in order, progress told after each.
bool EncodeJpegStrips(JpegWriteState& main, const JpegStrips& plan, int threads) {
  const Document& doc = *main.doc;
  // The last strip may be short: with 128 rows a strip and a height of 300, the strips end at 128,
  // 256 and 300.
  const auto stripEnd = [&](int i) { return std::min(doc.height, (i + 1) * plan.rows); };
  // Each strip's work fills only its own slot, and the done step empties it.
  std::vector<std::unique_ptr<JpegWriteState>> strips(size_t(plan.count));
  PipelineSteps steps;
  steps.ready = [&](int i) {
    if (RowsArrived(*main.options, stripEnd(i))) return true;
    main.cancelled = true;
    return false;
  };
  steps.work = [&](int i, int) {
    strips[size_t(i)].reset(new (std::nothrow) JpegWriteState);
    if (!strips[size_t(i)]) return false;
    JpegWriteState& strip = *strips[size_t(i)];
    Prepare(strip, doc, main.quality, main.exif);
    return EncodeStrip(strip, i * plan.rows, stripEnd(i) - i * plan.rows, plan.interval);
  };
  steps.done = [&](int i) {
    // Taken out of its slot, so that the strip's memory is freed when this step returns.
    std::unique_ptr<JpegWriteState> strip = std::move(strips[size_t(i)]);
    if (!JoinStrip(main, *strip, i, doc.height)) return false;
    if (TellProgress(*main.progress, uint64_t(stripEnd(i)), uint64_t(doc.height))) return true;
    main.cancelled = true;
    return false;
  };
  const int ahead = main.options->rowsAhead;
  // The pipeline's window, in strips. A positive rowsAhead caps it: 512 rows ahead, 128 rows a
  // strip and 8 threads give min(16, 4) = 4. If rowsAhead is less than one strip the division
  // gives 0, so the window is held to at least 1.
  const int window = ahead > 0 ? std::max(1, std::min(2 * threads, ahead / plan.rows)) : 2 * threads;
  if (!RunPipeline(plan.count, threads, window, steps)) {
    // A strip that failed is still in its slot with its message. The first in image order is used,
    // unless the main state already has a message of its own.
    for (const std::unique_ptr<JpegWriteState>& strip : strips)
      if (strip && strip->message[0] && !main.message[0]) std::snprintf(main.message, sizeof main.message, "%s", strip->message);
    return false;
  }
  static const uint8_t kEnd[2] = {0xFF, 0xD9};
  return WriteSink(*main.sink, kEnd, 2) || WriteFailed(main);
}

}  // namespace

// Sets `why` only when it refuses. WriteJpeg does not repeat this check, so callers must make it
// first.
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
  const int quality = options.jpegQuality < 1 ? 1 : options.jpegQuality > 100 ? 100 : options.jpegQuality;
  state.progress = &options.progress;
  state.options = &options;
  state.output.resize(kOutputChunk);
  std::vector<uint8_t> exif = ExifForOutput(doc), exifSegment;
  // The six prefix bytes count towards the limit, so Exif data of up to 65527 bytes fits. Longer
  // data leaves the segment empty, and WriteMarkers then writes none.
  if (!exif.empty() && exif.size() + 6 <= kMaxMarkerData) {
    static const uint8_t kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    exifSegment.resize(sizeof kPrefix + exif.size());
    std::memcpy(exifSegment.data(), kPrefix, sizeof kPrefix);
    std::memcpy(exifSegment.data() + sizeof kPrefix, exif.data(), exif.size());
  }
  Prepare(state, doc, quality, &exifSegment);
  state.destination.init_destination = OnInitDestination;
  state.destination.empty_output_buffer = OnEmptyOutput;
  state.destination.term_destination = OnTermDestination;
  JpegWriteState probe;
  // The probe writes no markers, so it needs no Exif segment.
  Prepare(probe, doc, quality, nullptr);
  int mcuWidth = 0, mcuHeight = 0;
  // If the probe fails, a plan of one strip sends the image to EncodeJpeg, where a failure of the
  // same settings is reported.
  const JpegStrips plan = McuSize(probe, mcuWidth, mcuHeight) ? PlanJpegStrips(doc.width, doc.height, mcuWidth, mcuHeight)
                                                              : JpegStrips{doc.height, 1, 0};
  // A progressive file has several scans, each covering the whole image, so its strips could not
  // be joined end to end.
  const bool progressive = doc.file.format == FileFormat::jpeg && doc.file.progressive;
  const bool ok = progressive || plan.count == 1 ? EncodeJpeg(state)
                                                 : EncodeJpegStrips(state, plan, ThreadsFor(options.threads));
  if (!ok) {
    // Cancelling comes first, since it leaves no message in the state.
    why = state.cancelled ? kCodecCancelled : WriteFailure(sink, state.message);
    return false;
  }
  return true;
}

}  // namespace imageio
