// flic insert: an image saved as a new page before PAGE (see RunPageEdit).
#include "tools/commands/commands.h"
#include "tools/commands/write_common.h"
#include "tools/hosting/save_host.h"

int RunInsert(const Args& args) {
    return RunPageEdit("insert", args, SAVE_FLAGS_INSERT);
}
