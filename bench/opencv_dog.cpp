#include "opencv_dog.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>

static void Brightness(const cv::Mat& image, cv::Mat& grey) {
  if (image.channels() == 3) {
    cv::Mat f;
    image.convertTo(f, CV_32FC3);
    cv::transform(f, grey, cv::Matx13f(1.0f / 3, 1.0f / 3, 1.0f / 3));
  } else {
    image.convertTo(grey, CV_32F);
  }
}

// The response of rows [y0, y1) of grey into out (same rows), from a source
// window widened by the kernel radius inside the image.
static void Responses(const cv::Mat& grey, int y0, int y1, double s1, double s2, double gain, cv::Mat& out) {
  const int r = 7;
  int top = std::max(0, y0 - r), bottom = std::min(grey.rows, y1 + r);
  cv::Mat window = grey.rowRange(top, bottom), b1, b2;
  cv::GaussianBlur(window, b1, cv::Size(15, 15), s1, s1, cv::BORDER_REPLICATE);
  cv::GaussianBlur(window, b2, cv::Size(15, 15), s2, s2, cv::BORDER_REPLICATE);
  cv::Mat d;
  cv::addWeighted(b1, 1.0, b2, -gain, 0.0, d);
  d.rowRange(y0 - top, y1 - top).copyTo(out.rowRange(y0, y1));
}

void OpenCVDoG(cv::Mat& image, double w1, double w2, double gain, double top, int strips) {
  cv::Mat grey, response(image.rows, image.cols, CV_32F);
  Brightness(image, grey);
  double s1 = std::sqrt(w1), s2 = std::sqrt(w2);
  double lo = 0, hi = 0;
  if (strips <= 1) {
    Responses(grey, 0, grey.rows, s1, s2, gain, response);
    cv::minMaxLoc(response, &lo, &hi);
  } else {
    std::mutex lock;
    lo = 1e30;
    hi = -1e30;
    const int rows = grey.rows;
    cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
      for (int i = range.start; i < range.end; i++) {
        int y0 = rows * i / strips, y1 = rows * (i + 1) / strips;
        Responses(grey, y0, y1, s1, s2, gain, response);
        double a, b;
        cv::minMaxLoc(response.rowRange(y0, y1), &a, &b);
        std::lock_guard<std::mutex> held(lock);
        lo = std::min(lo, a);
        hi = std::max(hi, b);
      }
    });
  }
  double scale = hi > lo ? top / (hi - lo) : 1.0;
  cv::Mat stretched;
  response.convertTo(stretched, image.depth(), scale, -lo * scale);
  if (image.channels() == 3)
    cv::cvtColor(stretched, image, cv::COLOR_GRAY2RGB);
  else
    image = stretched;
}
