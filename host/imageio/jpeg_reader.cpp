// JPEG files through libjpeg: grey, RGB (from YCbCr or RGB) and CMYK (from
// CMYK or YCCK), 8 bits. A CMYK file with an APP14 marker stores inverted
// samples (255 = no ink), which is already the host's convention.
//
// libjpeg reports errors by longjmp; every call that can jump is made from
// DecodeJpeg, which owns no object with a destructor.
#include <stdio.h>

#include <jpeglib.h>
// After jpeglib.h: which messages exist depends on its configuration.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/imageio/decode_budget.h"
#include "host/imageio/exif.h"
#include "host/imageio/formats.h"
#include "host/imageio/page_faulter.h"

namespace imageio {
namespace {

constexpr size_t kInputChunk = 64 * 1024;
constexpr int kApp14 = JPEG_APP0 + 14;

struct JpegReadState {
  jpeg_error_mgr errors{};
  jmp_buf jump;
  jpeg_source_mgr sourceManager{};
  jpeg_progress_mgr progress{};
  jpeg_decompress_struct info{};
  bool created = false;
  Source* source = nullptr;
  Document* doc = nullptr;
  const ReadOptions* options = nullptr;
  // Set once the header is read. Every scan decodes the blocks of its
  // components again, so a few bytes can repeat a scan over a large image
  // until decoding takes minutes: the scans and their blocks are counted.
  DecodeBudget budget;
  int scansCounted = 0;
  uint64_t blockVisits = 0;
  std::vector<uint8_t> input;
  std::vector<uint8_t> row;
  std::unique_ptr<PageFaulter> faulter;  // the document's pages, ahead of the rows
  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
  char message[JMSG_LENGTH_MAX + 64] = {};
  std::string shapeError;
  bool ranOut = false;  // the file ended; an end marker was put in its place

  ~JpegReadState() {
    if (created) jpeg_destroy_decompress(&info);
    std::free(icc);
  }
};

JpegReadState* StateOf(j_common_ptr info) { return static_cast<JpegReadState*>(info->client_data); }

void OnJpegError(j_common_ptr info) {
  JpegReadState* state = StateOf(info);
  if (state->message[0] == 0) (*info->err->format_message)(info, state->message);
  std::longjmp(state->jump, 1);
}

// Warnings that mean the image data is damaged or cut short end the read.
void OnJpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  JpegReadState* state = StateOf(info);
  switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
      // The scan needed data past the end of the file.
      if (state->ranOut) std::snprintf(state->message, sizeof state->message, "the file is truncated");
      OnJpegError(info);
      break;
    case JWRN_JPEG_EOF:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      OnJpegError(info);
      break;
    default:
      break;
  }
}

// Called before every row of every scan: a new scan is charged its blocks
// before any of them is decoded.
void OnJpegProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  JpegReadState* state = StateOf(info);
  // A cancel is noticed between the rows of the scans too, which a
  // progressive file decodes before its first output row; the rows done are
  // those handed out so far.
  const JDIMENSION rows = decompress->output_height > 0 ? decompress->output_height : 1;
  if (!TellProgress(state->options->progress, std::min(decompress->output_scanline, rows), rows)) {
    std::snprintf(state->message, sizeof state->message, "%s", kCodecCancelled);
    std::longjmp(state->jump, 1);
  }
  if (state->budget.scans == 0 || decompress->input_scan_number <= state->scansCounted) return;
  state->scansCounted = decompress->input_scan_number;
  for (int i = 0; i < decompress->comps_in_scan; ++i) {
    const jpeg_component_info* component = decompress->cur_comp_info[i];
    state->blockVisits += uint64_t{component->width_in_blocks} * component->height_in_blocks;
  }
  if (state->scansCounted > state->budget.scans) {
    std::snprintf(state->message, sizeof state->message, "the file has more than %d scans", state->budget.scans);
    std::longjmp(state->jump, 1);
  }
  if (state->blockVisits > state->budget.blockVisits) {
    std::snprintf(state->message, sizeof state->message,
                  "the file's %d scans take more decoding than %llu blocks, the budget of an image of its size",
                  state->scansCounted, static_cast<unsigned long long>(state->budget.blockVisits));
    std::longjmp(state->jump, 1);
  }
}

void OnInitSource(j_decompress_ptr) {}

// At the end of the file an end marker stands in for what is missing, as
// libjpeg's own readers do: a scan cut short then warns that it hit a
// marker (and is refused as truncated), while a file that lacks only its end
// marker decodes whole. A second end is truncation for sure.
boolean OnFillInput(j_decompress_ptr info) {
  static const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};
  JpegReadState* state = StateOf(reinterpret_cast<j_common_ptr>(info));
  size_t got = ReadSource(*state->source, state->input.data(), state->input.size());
  if (got == 0) {
    if (state->ranOut || !state->faulter) {
      std::snprintf(state->message, sizeof state->message, "the file is truncated");
      std::longjmp(state->jump, 1);
    }
    state->ranOut = true;
    state->sourceManager.next_input_byte = kEndMarker;
    state->sourceManager.bytes_in_buffer = sizeof kEndMarker;
    return TRUE;
  }
  state->sourceManager.next_input_byte = state->input.data();
  state->sourceManager.bytes_in_buffer = got;
  return TRUE;
}

void OnSkipInput(j_decompress_ptr info, long count) {
  jpeg_source_mgr* source = info->src;
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    OnFillInput(info);
  }
  if (count > 0) {
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
  }
}

void OnTermSource(j_decompress_ptr) {}

// Sets the budget and checks what the decoder will hold: a file of many scans
// keeps every coefficient of the image (64 of two bytes per block) until the
// last scan is read.
bool WithinBudget(JpegReadState& state) {
  jpeg_decompress_struct& info = state.info;
  state.budget = BudgetFor(*state.doc, MemoryLimit(state.options->maxBytes));
  uint64_t coefficients = 0;
  if (jpeg_has_multiple_scans(&info)) {
    for (int i = 0; i < info.num_components; ++i) {
      const jpeg_component_info& c = info.comp_info[i];
      const uint64_t across = (uint64_t{c.width_in_blocks} + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
      const uint64_t down = (uint64_t{c.height_in_blocks} + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
      coefficients += across * down * DCTSIZE2 * sizeof(JCOEF);
    }
  }
  if (coefficients > state.budget.decoderBytes) {
    state.shapeError = "the file's scans need " + std::to_string(coefficients >> 20) +
                       " MiB of coefficients beside the image, more than the memory limit leaves";
    return false;
  }
  // The library's own check, for what it allocates besides.
  info.mem->max_memory_to_use = static_cast<long>(state.budget.decoderBytes);
  return true;
}

// Kept out of the functions that libjpeg may jump from: its temporary has a
// destructor.
void StartFaulting(JpegReadState& state) {
  state.faulter = std::make_unique<PageFaulter>(*state.doc, FaultWindow(*state.options));
}

// Picks the output colour space and the document's shape.
bool DecodeHeader(JpegReadState& state) {
  jpeg_decompress_struct& info = state.info;
  jpeg_read_header(&info, TRUE);
  Mode mode;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE: mode = Mode::grey; info.out_color_space = JCS_GRAYSCALE; break;
    case JCS_YCbCr:
    case JCS_RGB: mode = Mode::rgb; info.out_color_space = JCS_RGB; break;
    case JCS_CMYK:
    case JCS_YCCK: mode = Mode::cmyk; info.out_color_space = JCS_CMYK; break;
    default:
      state.shapeError = "JPEG files with " + std::to_string(info.num_components) +
                         " components of an unknown colour space are not supported";
      return false;
  }
  if (!StartDocument(*state.doc, static_cast<int>(info.image_width), static_cast<int>(info.image_height),
                     8, mode, ColourPlanesOf(mode), 0, *state.options, state.shapeError))
    return false;
  if (!WithinBudget(state)) return false;
  StartFaulting(state);
  FileConventions& file = state.doc->file;
  file.format = FileFormat::jpeg;
  file.bitsPerSample = 8;
  file.progressive = info.progressive_mode != 0;
  file.lumaHSampling = info.comp_info[0].h_samp_factor;
  file.lumaVSampling = info.comp_info[0].v_samp_factor;
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    if (m->marker == kApp14 && m->data_length >= 12) file.cmykInverted = true;
  jpeg_read_icc_profile(&info, &state.icc, &state.iccLength);
  return true;
}

bool StartsWith(const jpeg_saved_marker_ptr m, const char* prefix, size_t length) {
  return m->data_length >= length && std::memcmp(m->data, prefix, length) == 0;
}

void CollectMetadata(JpegReadState& state) {
  jpeg_decompress_struct& info = state.info;
  Metadata& meta = state.doc->meta;
  if (info.saw_JFIF_marker && info.X_density > 0 && info.Y_density > 0) {
    meta.resolution.present = true;
    meta.resolution.x = info.X_density;
    meta.resolution.y = info.Y_density;
    meta.resolution.unit = info.density_unit == 1   ? ResolutionUnit::inch
                           : info.density_unit == 2 ? ResolutionUnit::centimetre
                                                    : ResolutionUnit::none;
  }
  if (state.icc) meta.icc.assign(state.icc, state.icc + state.iccLength);
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker == JPEG_COM) {
      TextEntry text;
      text.key = "Comment";
      text.value.assign(reinterpret_cast<const char*>(m->data), m->data_length);
      meta.texts.push_back(std::move(text));
    } else if (m->marker == JPEG_APP0 + 1 && meta.exif.empty() && StartsWith(m, "Exif\0\0", 6)) {
      meta.exif.assign(m->data + 6, m->data + m->data_length);
    } else if (m->marker == JPEG_APP0 + 2 && StartsWith(m, "ICC_PROFILE\0", 12)) {
      // Rebuilt from meta.icc by the writer.
    } else if (m->marker != kApp14) {
      RawMarker raw;
      raw.code = m->marker;
      raw.data.assign(m->data, m->data + m->data_length);
      meta.jpegMarkers.push_back(std::move(raw));
    }
  }
  meta.orientation = ExifOrientation(meta.exif);
}

// 0: decoded; 1: libjpeg failed (state.message); 2: refused (state.shapeError).
int DecodeJpeg(JpegReadState& state) {
  jpeg_decompress_struct& info = state.info;
  if (setjmp(state.jump)) return 1;
  jpeg_create_decompress(&info);
  state.created = true;
  info.client_data = &state;
  info.src = &state.sourceManager;
  info.progress = &state.progress;
  jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
  for (int app = 1; app < 16; ++app) jpeg_save_markers(&info, JPEG_APP0 + app, 0xFFFF);
  if (!DecodeHeader(state)) return 2;
  // Saved markers live only until the decompression finishes.
  CollectMetadata(state);
  jpeg_start_decompress(&info);
  Document& doc = *state.doc;
  size_t count = doc.samplesPerRow();
  if (static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components) != count) {
    state.shapeError = "unexpected row layout";
    return 2;
  }
  bool invert = doc.mode == Mode::cmyk && !doc.file.cmykInverted;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {state.row.data()};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) {
      std::snprintf(state.message, sizeof state.message, "damaged image data");
      return 1;
    }
    if (invert)
      for (size_t i = 0; i < count; ++i) state.row[i] = static_cast<uint8_t>(255 - state.row[i]);
    doc.samples8.insert(doc.samples8.end(), state.row.begin(), state.row.begin() + static_cast<long>(count));
    state.faulter->Filled(static_cast<int>(info.output_scanline));
    if (!TellProgress(state.options->progress, info.output_scanline, info.output_height)) {
      state.shapeError = kCodecCancelled;
      return 2;
    }
  }
  jpeg_finish_decompress(&info);
  if (state.ranOut && state.options->notice)
    state.options->notice("the file ends without its end marker (EOI); the image it holds was read whole");
  return 0;
}

}  // namespace

bool ReadJpeg(Source& source, Document& doc, const ReadOptions& options, std::string& why) {
  JpegReadState state;
  state.source = &source;
  state.doc = &doc;
  state.options = &options;
  state.input.resize(kInputChunk);
  state.row.resize(static_cast<size_t>(kMaxDimension) * 4);
  state.info.err = jpeg_std_error(&state.errors);
  state.errors.error_exit = OnJpegError;
  state.errors.emit_message = OnJpegMessage;
  state.info.client_data = &state;
  state.sourceManager.init_source = OnInitSource;
  state.sourceManager.fill_input_buffer = OnFillInput;
  state.sourceManager.skip_input_data = OnSkipInput;
  state.sourceManager.resync_to_restart = jpeg_resync_to_restart;
  state.sourceManager.term_source = OnTermSource;
  state.progress.progress_monitor = OnJpegProgress;
  switch (DecodeJpeg(state)) {
    case 1: why = std::string("cannot read JPEG: ") + (state.message[0] ? state.message : "damaged file"); return false;
    case 2: why = state.shapeError; return false;
    default: break;
  }
  // Saved markers are bounded by the file; what is kept, by the budget too.
  return MetadataWithinBudget(doc.meta, state.budget, why);
}

}  // namespace imageio
