/*
 * Holds one process-wide switch, off until SetQuiet turns it on.
 */
#include "tools/base/quiet.h"

namespace {

bool quiet = false;

}  // namespace

void SetQuiet(bool q) {
    quiet = q;
}

bool Quiet() {
    return quiet;
}
