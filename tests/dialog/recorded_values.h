// The values of a script file that filterhost recorded (--record), in order.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/descriptor_json.h"

namespace previewtest {

inline std::vector<double> RecordedValues(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  hostcore::Descriptor d;
  std::string why;
  EXPECT_TRUE(hostcore::DescriptorFromJson(text.str(), &d, &why)) << path << ": " << why;
  std::vector<double> values;
  for (const auto& v : d.values) values.push_back(v.real);
  return values;
}

}  // namespace previewtest
