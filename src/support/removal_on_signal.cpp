#include "support/removal_on_signal.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace tessel {

namespace {

// A slot is free, being filled, holding a path, or taken by the handler.
enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2, kRemoving = 3 };

struct Slot {
  std::atomic<int> state;
  char path[PATH_MAX];
};

// Static storage: zero-initialised, every slot free.
Slot slots[kRemovalOnSignalSlots];

const int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Runs in whichever thread the signal reaches. Only async-signal-safe calls:
// unlink, raise (the disposition is already back to the default through
// SA_RESETHAND, so the re-raised signal ends the process).
void removeRegisteredFiles(int signalNumber) {
  for (Slot& slot : slots) {
    int expected = kHeld;
    if (slot.state.compare_exchange_strong(expected, kRemoving)) unlink(slot.path);
  }
  raise(signalNumber);
}

void installHandlers() {
  for (int signalNumber : kTerminatingSignals) {
    struct sigaction current;
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeRegisteredFiles;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
  }
}

int claimSlot(const std::string& path) {
  static std::once_flag installed;
  std::call_once(installed, installHandlers);
  if (path.size() >= PATH_MAX) return -1;
  for (int index = 0; index < kRemovalOnSignalSlots; ++index) {
    int expected = kFree;
    if (!slots[index].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[index].path, path.c_str(), path.size() + 1);
    slots[index].state.store(kHeld);
    return index;
  }
  return -1;
}

void freeSlot(int index) {
  if (index < 0) return;
  // A slot the handler has taken stays taken: the process is ending.
  int expected = kHeld;
  slots[index].state.compare_exchange_strong(expected, kFree);
}

}  // namespace

RemovalOnSignal::RemovalOnSignal(const std::string& path) : slot_(claimSlot(path)) {}

RemovalOnSignal::~RemovalOnSignal() { release(); }

void RemovalOnSignal::reset(const std::string& path) {
  release();
  slot_ = claimSlot(path);
}

void RemovalOnSignal::release() {
  freeSlot(slot_);
  slot_ = -1;
}

}  // namespace tessel
