// flic replace: an image saved in place of page PAGE (see RunPageEdit).
#include "tools/commands/commands.h"
#include "tools/commands/write_common.h"
#include "tools/hosting/save_host.h"

int RunReplace(const Args& args) {
    return RunPageEdit("replace", args, SAVE_FLAGS_REPLACE);
}
