// The 16-bit host scale over its whole input space.
#include <gtest/gtest.h>

#include "host/imageio/sample_scale.h"
#include "tests/host/imageio/expect.h"

namespace {

using namespace imageio;

TEST(SampleScale, EveryHostValueSurvivesTheFileScale) {
  // The loop goes through the file scale and back, so no two host values may share a file value.
  for (uint32_t h = 0; h <= kHostTop16; ++h) {
    uint16_t s = HostToFile16(h);
    ASSERT_EQ(s, expect::File16(h)) << h;
    ASSERT_EQ(FileToHost16(s), h) << h;
  }
  EXPECT_EQ(HostToFile16(0), 0);
  EXPECT_EQ(HostToFile16(kHostTop16), 65535);
  EXPECT_EQ(HostToFile16(40000), 65535);  // above the top: the top
}

TEST(SampleScale, FileValuesMapInOrderAndComeBackWhenUnchanged) {
  uint16_t previous = 0;
  for (uint32_t s = 0; s <= 65535; ++s) {
    uint16_t h = FileToHost16(s);
    ASSERT_EQ(h, expect::Host16(s, 'c')) << s;
    ASSERT_GE(h, previous) << s;
    ASSERT_LE(h, kHostTop16);
    previous = h;
    // There are fewer host values than file values, so neighbours share one and the plain way back
    // may miss by one. Given the original as well, FileValue16 must return it exactly.
    ASSERT_EQ(FileValue16(h, static_cast<uint16_t>(s)), s) << s;
    int back = HostToFile16(h);
    ASSERT_LE(std::abs(back - static_cast<int>(s)), 1) << s;
  }
  EXPECT_EQ(FileToHost16(65535), kHostTop16);
}

TEST(SampleScale, FloatsAreClampedAndComeBackWhenUnchanged) {
  const float values[] = {-1.0f, -0.0f, 0.0f, 0.25f, 1.0f, 1.5f, 1e30f, std::numeric_limits<float>::quiet_NaN()};
  for (float v : values) {
    float h = FileToHost32(v);
    // A NaN fails both comparisons, so it too must become a number in range.
    EXPECT_TRUE(h >= 0.0f && h <= 1.0f) << v;
    float back = FileValue32(h, v);
    // Bytes are compared because NaN differs from itself and -0.0f equals 0.0f.
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v;
  }
  // 1.5 clamps to 1.0, not 0.5, so the sample counts as edited and the host value wins.
  EXPECT_EQ(FileValue32(0.5f, 1.5f), 0.5f);
  EXPECT_EQ(FileToHost32(0.25f), 0.25f);
}

}  // namespace
