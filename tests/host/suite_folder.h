// A test suite that runs the module in this process, with its preferences
// and image files in one folder of the suite's own (XDG_CONFIG_HOME and
// TMPDIR both name it), removed when the suite ends.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/temp_folder.h"

class SuiteFolderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = dogtest::MakeTempFolder("dog-suite-test");
    ASSERT_FALSE(folder_.empty());
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  static void TearDownTestSuite() { dogtest::RemoveTempFolder(folder_); }

  static inline std::string folder_;
};
