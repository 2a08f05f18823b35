// placeholder until the real-window test is written
#include <gtest/gtest.h>
