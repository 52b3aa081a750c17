// Quiet mode (--quiet): notes, summaries and progress are silenced; failures never are.
#pragma once

void SetQuiet(bool quiet);
bool Quiet();
