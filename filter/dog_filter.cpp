// DOG8 and DOG16: settle the call's geometry, kernels and gain, then run the
// passes with the vectorised engine (or the scalar one when pinned).
#include "filter/dog_filter.h"

#include "filter/dog_internal.h"
#include "imagestore/named_image.h"
#include "interface/host_interface.h"
#include "interface/run_context.h"

// Images under 2^18 pixels (the preview, say) use one thread; larger ones a
// thread per 2^17 pixels up to the cap.
DOGEngineSettings gDOGEngine = {0, 0, 131072, 0, 0, 0};

// Fills the job for an image of the given size; 0, -128 for an image too
// narrow to filter, paramErr for a size that cannot describe a row.
static SInt32 SetUpJob(DOGJob* job, NamedImage* image, RunContext* context, SInt32 width, SInt32 height,
                       SInt32 samplesPerPixel, SInt32 bytesPerSample, float w1, float w2, float G) {
  if (width < kDOGMinWidth) return userCanceledErr;
  if (samplesPerPixel < 1 || height < 0) return paramErr;
  SInt64 rowBytes = (SInt64)width * samplesPerPixel * bytesPerSample;
  SInt64 bufferBytes = ((SInt64)width + kDOGRowSlack) * samplesPerPixel * bytesPerSample;
  if (bufferBytes > 0x7fffffff) return paramErr;
  job->image = image;
  job->context = context;
  job->width = width;
  job->height = height;
  job->samplesPerPixel = samplesPerPixel;
  job->bytesPerSample = bytesPerSample;
  job->rowBytes = (SInt32)rowBytes;
  job->bufferBytes = (SInt32)bufferBytes;
  MakeDOGKernel(w1, job->k1);
  MakeDOGKernel(w2, job->k2);
  job->g = MakeDOGGain(G);
  return noErr;
}

static SInt32 RunDOGJob(const DOGJob* job) {
  if (job->height == 0) return noErr;  // no row to filter
  if (gDOGEngine.usePlain) return RunDOGReference(job);
  return RunDOGStrips(job);
}

SInt32 DOG8(NamedImage* image, RunContext* context, float w1, float w2, float G, UInt8 showProgress) {
  NamedImageInfo info;
  GetImageData(image, &info);
  DOGJob job;
  SInt32 status = SetUpJob(&job, image, context, info.width, info.height, info.bytesPerPixel, 1, w1, w2, G);
  if (status != noErr) return status;
  job.top = 255.0;
  job.clampTop = 255;
  job.showProgress = showProgress;
  return RunDOGJob(&job);
}

SInt32 DOG16(NamedImage* image, RunContext* context, float w1, float w2, float G) {
  DOGJob job;
  SInt32 status = SetUpJob(&job, image, context, context->width, context->height, context->colourPlanes, 2, w1, w2, G);
  if (status != noErr) return status;
  job.top = double(kHost16BitTop);
  job.clampTop = kHost16BitTop;
  job.showProgress = 1;
  return RunDOGJob(&job);
}
