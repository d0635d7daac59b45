// The entry of the test programs: the process starts as both programs do, then the tests run.
#include <gtest/gtest.h>

#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::LetWritesPastTheSizeLimitFail();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
