#include "core/mthread.h"

namespace orv {

namespace {

// Zero-initialised static storage: every key free, every slot empty.
ThreadKeyTable keyTable{};

}  // namespace

int MTHREAD_KEY_CREATE(unsigned* key, void (*destructor)(void*)) {
  if (key == nullptr) return kMthreadInvalid;
  for (unsigned k = 0; k < kThreadKeyCount; ++k) {
    ThreadKeyEntry& e = keyTable.entries[k];
    if (e.inUse != 0) continue;
    // Slots keep whatever they held: a created key is never deleted, so a free
    // entry's slots are still empty.
    e.inUse = 1;
    e.destructor = destructor;
    *key = k;
    return 0;
  }
  *key = kThreadKeyCount;
  return kMthreadNoFreeKey;
}

int MTHREAD_SETSPECIFIC(unsigned key, void* value) {
  if (key >= kThreadKeyCount) return kMthreadInvalid;
  ThreadKeyEntry& e = keyTable.entries[key];
  if (e.inUse == 0) return kMthreadInvalid;
  void* old = e.slots[threadID];
  if (old != nullptr && value == nullptr) --e.inUse;
  if (old == nullptr && value != nullptr) ++e.inUse;
  e.slots[threadID] = value;
  return 0;
}

void* MTHREAD_GETSPECIFIC(unsigned key) {
  if (key >= kThreadKeyCount) return nullptr;
  const ThreadKeyEntry& e = keyTable.entries[key];
  if (e.inUse == 0) return nullptr;
  return e.slots[threadID];
}

int MTHREAD_ONCE(MTHREAD_ONCE_T* control, void (*routine)()) {
  if (control == nullptr || routine == nullptr) return kMthreadInvalid;
  if (*control != 0) return 0;
  routine();
  *control = 1;
  return 0;
}

int MTHREAD_MUTEX_LOCK(MTHREAD_MUTEX_T*) { return 0; }

int MTHREAD_MUTEX_UNLOCK(MTHREAD_MUTEX_T*) { return 0; }

void MTHREAD_CLEANUPSPECIFIC() {
  for (ThreadKeyEntry& e : keyTable.entries) {
    if (e.inUse == 0) continue;
    void* value = e.slots[threadID];
    if (value == nullptr) continue;
    // Empty the slot first so that a destructor which looks the key up again
    // sees no value.
    e.slots[threadID] = nullptr;
    if (e.destructor != nullptr) e.destructor(value);
    --e.inUse;
  }
}

const ThreadKeyTable& threadKeyTable() { return keyTable; }

std::int64_t threadKeyInUse(unsigned key) {
  return key < kThreadKeyCount ? keyTable.entries[key].inUse : 0;
}

const char* mthread_ver() { return "mthread 2.3.1"; }

}  // namespace orv
