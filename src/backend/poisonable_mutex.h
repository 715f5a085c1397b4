// SPDX-License-Identifier: GPL-3.0-or-later
// A mutex that becomes unusable for good when a holder unwinds with an exception, so that
// state left half-updated by an internal fault is never used again.
#pragma once

#include <mutex>
#include <optional>

namespace tavrik {

class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner);
    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Waits for the lock; gives nothing (and holds nothing) once the mutex is poisoned.
  std::optional<Guard> lock();
  // Waits for the lock whether or not it is poisoned, and clears the mark: for the holder
  // that replaces all the guarded state, so that nothing half-updated survives.
  Guard lock_to_replace();
  bool poisoned() const;

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
};

}  // namespace tavrik
