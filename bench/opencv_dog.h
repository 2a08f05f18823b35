// OpenCV's single-precision Difference of Gaussians, as a user of OpenCV
// would write it: brightness, two 15 x 15 Gaussian blurs with replicated
// borders, subtract with the gain, min-max stretch back to the sample type.
#pragma once
#include <opencv2/core.hpp>

// image: CV_8UC1/3 or CV_16UC1/3, rewritten in place. strips > 1 splits the
// work into row strips with their borders through cv::parallel_for_.
void OpenCVDoG(cv::Mat& image, double w1, double w2, double gain, double top, int strips);
