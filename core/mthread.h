// Thread-specific storage, once-controls and mutexes for the model caches.
// The program runs on one thread: every key has a fixed array of slots and
// only slot `threadID` (always 0) is used; the mutexes exclude nothing.
#pragma once

#include <cstdint>

namespace orv {

inline constexpr unsigned kThreadKeyCount = 512;
inline constexpr int kThreadSlotCount = 25;

// Result codes of the layer.
inline constexpr int kMthreadNoFreeKey = 35;
inline constexpr int kMthreadInvalid = 22;

// Index of the calling thread's slot; fixed, so it can never leave the table.
inline constexpr int threadID = 0;
static_assert(threadID >= 0 && threadID < kThreadSlotCount);

using MTHREAD_ONCE_T = int;   // 0 until the routine has run, then 1
using MTHREAD_MUTEX_T = int;  // never read or written

struct ThreadKeyEntry {
  std::int64_t inUse;  // 0 free; 1 created, plus 1 per non-NULL slot
  void (*destructor)(void*);
  void* slots[kThreadSlotCount];
};

struct ThreadKeyTable {
  ThreadKeyEntry entries[kThreadKeyCount];
};

// Returns 0 and the lowest free key, or 35 with key = 512 when the table is full
// (22 when key is NULL).
int MTHREAD_KEY_CREATE(unsigned* key, void (*destructor)(void*));
// Returns 22 when key is out of range or free, else 0.
int MTHREAD_SETSPECIFIC(unsigned key, void* value);
// NULL when key is out of range, free or holds no value.
void* MTHREAD_GETSPECIFIC(unsigned key);
// Runs routine once per control; 22 (nothing done) when either is NULL, else 0.
int MTHREAD_ONCE(MTHREAD_ONCE_T* control, void (*routine)());
int MTHREAD_MUTEX_LOCK(MTHREAD_MUTEX_T* mutex);
int MTHREAD_MUTEX_UNLOCK(MTHREAD_MUTEX_T* mutex);
// Empties slot `threadID` of every created key, calling its destructor on the
// value when it has one.
void MTHREAD_CLEANUPSPECIFIC();

// Read-only view of the table (for tests and diagnostics).
const ThreadKeyTable& threadKeyTable();
// inUse of an entry; 0 for a key out of range.
std::int64_t threadKeyInUse(unsigned key);

const char* mthread_ver();

}  // namespace orv
