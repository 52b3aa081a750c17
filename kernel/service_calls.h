// Per-service call accounting shared by the kernel's services: every call is counted, and a call
// that the test hooks armed to fail is reported so the service can fail the way it does in life.
#pragma once

#include "kernel/test_hooks.h"

namespace qkernel {

// Counts one call of `service`; true when this call must fail.
bool CallMustFail(KernelService service);

// Remembers the open flags of the latest KernelOpen call.
void NoteOpenFlags(uint32_t openFlags);

}  // namespace qkernel
