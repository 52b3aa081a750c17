// Switching on or off, for one scope, what the module keeps of the file it wrote last.
#pragma once

#include "edit/last_written.h"

namespace flictest {

class KeepingAs {
  public:
    explicit KeepingAs(bool on) : was_(KeepsLastWritten()) { SetKeepLastWritten(on); }
    ~KeepingAs() { SetKeepLastWritten(was_); }
    KeepingAs(const KeepingAs&) = delete;
    KeepingAs& operator=(const KeepingAs&) = delete;

  private:
    bool was_;
};

// Tests that count the kernel blocks and bitmaps live before and after a save, or that make
// every allocation fail in turn, run without the kept pictures: those outlive a save by design.
class KeepingOff : public KeepingAs {
  public:
    KeepingOff() : KeepingAs(false) {}
};

}  // namespace flictest
