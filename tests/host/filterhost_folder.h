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

class FilterhostFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/filterhost-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    mkdir((dir + "/config").c_str(), 0700);
    mkdir((dir + "/tmp").c_str(), 0700);
    env = {"XDG_CONFIG_HOME=" + dir + "/config", "TMPDIR=" + dir + "/tmp"};
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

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
