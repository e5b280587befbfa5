// Key numbering from a fresh table and exhaustion of all 512 keys. Own process:
// the table is process-global and is never emptied.
#include "core/mthread.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(MthreadKeys, LowestFreeKeyFirstAndFullTableGives35And512) {
  for (unsigned expected = 0; expected < kThreadKeyCount; ++expected) {
    unsigned key = 9999;
    ASSERT_EQ(MTHREAD_KEY_CREATE(&key, nullptr), 0);
    ASSERT_EQ(key, expected);
  }
  unsigned key = 9999;
  EXPECT_EQ(MTHREAD_KEY_CREATE(&key, nullptr), kMthreadNoFreeKey);
  EXPECT_EQ(key, kThreadKeyCount);

  // What a module gets when it ignores the failure: nothing is ever stored.
  int value = 0;
  EXPECT_EQ(MTHREAD_SETSPECIFIC(key, &value), kMthreadInvalid);
  EXPECT_EQ(MTHREAD_GETSPECIFIC(key), nullptr);

  // A full table leaves the created keys working.
  EXPECT_EQ(MTHREAD_SETSPECIFIC(kThreadKeyCount - 1, &value), 0);
  EXPECT_EQ(MTHREAD_GETSPECIFIC(kThreadKeyCount - 1), &value);
  EXPECT_EQ(threadKeyInUse(kThreadKeyCount - 1), 2);
  EXPECT_EQ(threadKeyInUse(0), 1);
}

}  // namespace
}  // namespace orv
