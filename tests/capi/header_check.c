/* The public header as a C compiler sees it. */
#include <flic/flic.h>

flic_result flic_header_compiles_as_c(void);

flic_result flic_header_compiles_as_c(void) {
    flic_info info;
    flic_damage damage;
    flic_write_options options;
    (void)info;
    (void)damage;
    (void)options;
    return FLIC_OK;
}
