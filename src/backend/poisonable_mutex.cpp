// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/poisonable_mutex.h"

#include <exception>

namespace tavrik {

// Records the exceptions already in flight, so a guard taken inside a destructor during unwinding
// does not poison the mutex merely by being released.
PoisonableMutex::Guard::Guard(PoisonableMutex& owner)
    : owner_(&owner), lock_(owner.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}

PoisonableMutex::Guard::~Guard() {
  // A moved-from guard owns no lock and must not mark anything. The mark is set before lock_ is
  // destroyed, hence still under the mutex.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
    owner_->poisoned_ = true;
  }
}

std::optional<PoisonableMutex::Guard> PoisonableMutex::lock() {
  Guard guard(*this);
  if (poisoned_) return std::nullopt;  // the guard releases the lock on return
  return std::optional<Guard>(std::move(guard));
}

PoisonableMutex::Guard PoisonableMutex::lock_to_replace() {
  Guard guard(*this);
  poisoned_ = false;
  return guard;
}

bool PoisonableMutex::poisoned() const {
  std::lock_guard lock(mutex_);
  return poisoned_;
}

}  // namespace tavrik
