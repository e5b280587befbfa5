// Keys, values, once-controls and cleanup of the thread-specific storage layer.
// Key numbering from a fresh table and exhaustion live in mthread_keys_test.cpp.
#include "core/mthread.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace orv {
namespace {

unsigned createKey(void (*destructor)(void*) = nullptr) {
  unsigned key = 9999;
  EXPECT_EQ(MTHREAD_KEY_CREATE(&key, destructor), 0);
  EXPECT_LT(key, kThreadKeyCount);
  EXPECT_EQ(threadKeyInUse(key), 1);
  return key;
}

// The highest entry is free unless the table is exhausted, which this process
// never does.
constexpr unsigned kFreeKey = kThreadKeyCount - 1;

TEST(Mthread, InvalidOrEmptyKeysGiveNullAnd22WithoutSideEffects) {
  const unsigned created = createKey();
  EXPECT_EQ(MTHREAD_GETSPECIFIC(created), nullptr);

  int value = 0;
  ASSERT_EQ(threadKeyInUse(kFreeKey), 0);
  for (unsigned key : {kFreeKey, kThreadKeyCount, static_cast<unsigned>(UINT_MAX)}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(MTHREAD_SETSPECIFIC(key, &value), kMthreadInvalid);
    EXPECT_EQ(MTHREAD_GETSPECIFIC(key), nullptr);
  }
  // A rejected store must not have claimed the free entry.
  EXPECT_EQ(threadKeyInUse(kFreeKey), 0);
  EXPECT_EQ(threadKeyTable().entries[kFreeKey].slots[threadID], nullptr);

  EXPECT_EQ(MTHREAD_KEY_CREATE(nullptr, nullptr), kMthreadInvalid);
}

TEST(Mthread, InUseCountsCreationPlusStoredValue) {
  const unsigned key = createKey();
  int a = 1, b = 2;
  struct Step {
    void* value;
    std::int64_t inUse;
  };
  // Non-NULL over non-NULL (same or another value) and NULL over NULL leave
  // the count alone.
  const std::vector<Step> steps = {{&a, 2}, {&a, 2}, {&b, 2}, {nullptr, 1}, {nullptr, 1}, {&a, 2}};
  for (const Step& s : steps) {
    EXPECT_EQ(MTHREAD_SETSPECIFIC(key, s.value), 0);
    EXPECT_EQ(MTHREAD_GETSPECIFIC(key), s.value);
    EXPECT_EQ(threadKeyInUse(key), s.inUse);
  }
  EXPECT_EQ(MTHREAD_SETSPECIFIC(key, nullptr), 0);
}

int onceCalls = 0;
MTHREAD_ONCE_T onceA = 0;
MTHREAD_ONCE_T onceB = 0;
int controlSeenByRoutine = -1;
void onceRoutine() {
  ++onceCalls;
  controlSeenByRoutine = onceA;
}

TEST(Mthread, OnceRunsTheRoutineOncePerControl) {
  EXPECT_EQ(MTHREAD_ONCE(&onceA, onceRoutine), 0);
  EXPECT_EQ(onceCalls, 1);
  EXPECT_EQ(controlSeenByRoutine, 0) << "control must be set only after the routine returns";
  EXPECT_EQ(onceA, 1);
  EXPECT_EQ(MTHREAD_ONCE(&onceA, onceRoutine), 0);
  EXPECT_EQ(onceCalls, 1);

  EXPECT_EQ(MTHREAD_ONCE(&onceB, onceRoutine), 0);
  EXPECT_EQ(onceCalls, 2);
  EXPECT_EQ(onceB, 1);

  MTHREAD_ONCE_T fresh = 0;
  EXPECT_EQ(MTHREAD_ONCE(&fresh, nullptr), kMthreadInvalid);
  EXPECT_EQ(fresh, 0);
  EXPECT_EQ(MTHREAD_ONCE(nullptr, onceRoutine), kMthreadInvalid);
  EXPECT_EQ(onceCalls, 2);

  MTHREAD_MUTEX_T mutex = 7;
  EXPECT_EQ(MTHREAD_MUTEX_LOCK(&mutex), 0);
  EXPECT_EQ(MTHREAD_MUTEX_UNLOCK(&mutex), 0);
  EXPECT_EQ(mutex, 7);
}

std::vector<void*> destroyed;
unsigned keyLookedUpInDestructor = kThreadKeyCount;
void* valueSeenInDestructor = &destroyed;
void recordDestroy(void* v) { destroyed.push_back(v); }
void lookUpOwnKey(void* v) {
  destroyed.push_back(v);
  valueSeenInDestructor = MTHREAD_GETSPECIFIC(keyLookedUpInDestructor);
}

TEST(Mthread, CleanupClearsEverySlotAndCallsEachDestructorOnce) {
  destroyed.clear();
  int v1 = 1, v2 = 2, v3 = 3, v4 = 4;
  const unsigned withValue = createKey(recordDestroy);
  const unsigned withoutValue = createKey(recordDestroy);
  const unsigned noDestructor = createKey(nullptr);
  const unsigned selfLookup = createKey(lookUpOwnKey);
  const unsigned second = createKey(recordDestroy);
  keyLookedUpInDestructor = selfLookup;
  ASSERT_EQ(MTHREAD_SETSPECIFIC(withValue, &v1), 0);
  ASSERT_EQ(MTHREAD_SETSPECIFIC(noDestructor, &v2), 0);
  ASSERT_EQ(MTHREAD_SETSPECIFIC(selfLookup, &v3), 0);
  ASSERT_EQ(MTHREAD_SETSPECIFIC(second, &v4), 0);

  MTHREAD_CLEANUPSPECIFIC();

  // Keys were created in ascending order, so cleanup visits them in that order.
  EXPECT_EQ(destroyed, (std::vector<void*>{&v1, &v3, &v4}));
  EXPECT_EQ(valueSeenInDestructor, nullptr);
  for (unsigned key : {withValue, withoutValue, noDestructor, selfLookup, second}) {
    EXPECT_EQ(threadKeyInUse(key), 1) << key;
    EXPECT_EQ(MTHREAD_GETSPECIFIC(key), nullptr) << key;
  }

  MTHREAD_CLEANUPSPECIFIC();
  EXPECT_EQ(destroyed.size(), 3u);
  // Keys survive cleanup and take values again.
  EXPECT_EQ(MTHREAD_SETSPECIFIC(withValue, &v1), 0);
  EXPECT_EQ(threadKeyInUse(withValue), 2);
  EXPECT_EQ(MTHREAD_SETSPECIFIC(withValue, nullptr), 0);
}

TEST(Mthread, VersionText) { EXPECT_STRNE(mthread_ver(), ""); }

}  // namespace
}  // namespace orv
