#include "opencv_dog.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>

namespace {

// Intermediate images, kept from call to call by each thread, as a program
// that filters many images would keep them (fresh ones cost page faults).
struct Scratch {
  cv::Mat f, grey, b1, b2, d, out;
};
thread_local Scratch tScratch;

// Brightness (the mean of the channels) of rows [y0, y1) as floats.
const cv::Mat& Brightness(const cv::Mat& image, int y0, int y1, Scratch& scratch) {
  cv::Mat rows = image.rowRange(y0, y1);
  if (image.channels() == 3) {
    rows.convertTo(scratch.f, CV_MAKETYPE(CV_32F, 3));
    cv::transform(scratch.f, scratch.grey, cv::Matx13f(1.0f / 3, 1.0f / 3, 1.0f / 3));
  } else {
    rows.convertTo(scratch.grey, CV_32F);
  }
  return scratch.grey;
}

// Responses of rows [y0, y1) into response, from the brightness of those rows
// widened by the kernel radius (inside the image; replicated beyond it).
void Responses(const cv::Mat& image, int y0, int y1, double s1, double s2, double gain, cv::Mat& response,
               double* lo, double* hi) {
  const int radius = 7;
  int top = std::max(0, y0 - radius), bottom = std::min(image.rows, y1 + radius);
  Scratch& s = tScratch;
  const cv::Mat& grey = Brightness(image, top, bottom, s);
  cv::GaussianBlur(grey, s.b1, cv::Size(15, 15), s1, s1, cv::BORDER_REPLICATE);
  cv::GaussianBlur(grey, s.b2, cv::Size(15, 15), s2, s2, cv::BORDER_REPLICATE);
  cv::addWeighted(s.b1, 1.0, s.b2, -gain, 0.0, s.d);
  cv::Mat mine = response.rowRange(y0, y1);
  s.d.rowRange(y0 - top, y1 - top).copyTo(mine);
  cv::minMaxLoc(mine, lo, hi);
}

void Stretch(const cv::Mat& response, int y0, int y1, double scale, double shift, cv::Mat& image) {
  cv::Mat& out = tScratch.out;
  response.rowRange(y0, y1).convertTo(out, image.depth(), scale, shift);
  cv::Mat rows = image.rowRange(y0, y1);
  if (image.channels() == 3)
    cv::cvtColor(out, rows, cv::COLOR_GRAY2RGB);
  else
    out.copyTo(rows);
}

}  // namespace

void OpenCVDoG(cv::Mat& image, double w1, double w2, double gain, double top, int strips) {
  static cv::Mat response;
  response.create(image.rows, image.cols, CV_32F);
  const double s1 = std::sqrt(w1), s2 = std::sqrt(w2);
  const int rows = image.rows;
  strips = std::max(1, strips);
  std::mutex lock;
  double lo = 1e30, hi = -1e30;
  // Every strip reads only the unfiltered image, so they run in any order.
  cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; i++) {
      double a, b;
      Responses(image, rows * i / strips, rows * (i + 1) / strips, s1, s2, gain, response, &a, &b);
      std::lock_guard<std::mutex> held(lock);
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    }
  });
  const double scale = hi > lo ? top / (hi - lo) : 1.0, shift = -lo * scale;
  cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; i++)
      Stretch(response, rows * i / strips, rows * (i + 1) / strips, scale, shift, image);
  });
}
