// A test of filterhost as a process, in a folder of its own: the files of the
// test, the preferences (config/) and the private image folders (tmp/).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/imageio/image_file.h"
#include "tests/temp_folder.h"

class FilterhostFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = dogtest::MakeTempFolder("filterhost-test");
    ASSERT_FALSE(dir.empty());
    mkdir((dir + "/config").c_str(), 0700);
    mkdir((dir + "/tmp").c_str(), 0700);
    env = {"XDG_CONFIG_HOME=" + dir + "/config", "TMPDIR=" + dir + "/tmp"};
  }
  void TearDown() override { EXPECT_TRUE(dogtest::RemoveTempFolder(dir)); }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void Write(const std::string& name, const imageio::Document& d) {
    std::string why;
    ASSERT_TRUE(imageio::WriteImageFile(Path(name), d, why)) << why;
  }
  imageio::Document Read(const std::string& name) {
    imageio::Document d;
    std::string why;
    EXPECT_TRUE(imageio::ReadImageFile(Path(name), d, why)) << why;
    return d;
  }

  std::string dir;
  std::vector<std::string> env;
};
