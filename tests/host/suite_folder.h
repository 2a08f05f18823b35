// A test suite that runs the module in this process, with its preferences
// and image files in one folder of the suite's own (XDG_CONFIG_HOME and
// TMPDIR both name it), removed when the suite ends.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

class SuiteFolderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/dog-suite-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    const std::string command = "rm -rf '" + folder_ + "'";
    (void)std::system(command.c_str());
  }

  static inline std::string folder_;
};
