#include "opencv_dog.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>

namespace {

// Brightness (the mean of the channels) of rows [y0, y1) as floats.
cv::Mat Brightness(const cv::Mat& image, int y0, int y1) {
  cv::Mat rows = image.rowRange(y0, y1), f, grey;
  if (image.channels() == 3) {
    rows.convertTo(f, CV_MAKETYPE(CV_32F, 3));
    cv::transform(f, grey, cv::Matx13f(1.0f / 3, 1.0f / 3, 1.0f / 3));
  } else {
    rows.convertTo(grey, CV_32F);
  }
  return grey;
}

// Responses of rows [y0, y1) into response, from the brightness of those rows
// widened by the kernel radius (inside the image; replicated beyond it).
void Responses(const cv::Mat& image, int y0, int y1, double s1, double s2, double gain, cv::Mat& response,
               double* lo, double* hi) {
  const int radius = 7;
  int top = std::max(0, y0 - radius), bottom = std::min(image.rows, y1 + radius);
  cv::Mat grey = Brightness(image, top, bottom), b1, b2, d;
  cv::GaussianBlur(grey, b1, cv::Size(15, 15), s1, s1, cv::BORDER_REPLICATE);
  cv::GaussianBlur(grey, b2, cv::Size(15, 15), s2, s2, cv::BORDER_REPLICATE);
  cv::addWeighted(b1, 1.0, b2, -gain, 0.0, d);
  cv::Mat mine = response.rowRange(y0, y1);
  d.rowRange(y0 - top, y1 - top).copyTo(mine);
  cv::minMaxLoc(mine, lo, hi);
}

void Stretch(const cv::Mat& response, int y0, int y1, double scale, double shift, cv::Mat& image) {
  cv::Mat out;
  response.rowRange(y0, y1).convertTo(out, image.depth(), scale, shift);
  cv::Mat rows = image.rowRange(y0, y1);
  if (image.channels() == 3)
    cv::cvtColor(out, rows, cv::COLOR_GRAY2RGB);
  else
    out.copyTo(rows);
}

}  // namespace

void OpenCVDoG(cv::Mat& image, double w1, double w2, double gain, double top, int strips) {
  cv::Mat response(image.rows, image.cols, CV_32F);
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
