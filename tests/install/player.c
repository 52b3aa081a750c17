/* A small C player of the installed libflic: reads one page (numbered from 1, as the flic tool
 * numbers them) and writes its indices, then its 768 palette bytes, to OUT.
 * Usage: player FILE PAGE OUT */
#include <flic/flic.h>
#include <stdio.h>
#include <stdlib.h>

static int fail(const char* what, flic_result r) {
    fprintf(stderr, "player: %s: %s (%d)\n", what, flic_result_message(r), (int)r);
    return 1;
}

int main(int argc, char** argv) {
    flic_reader* reader = NULL;
    flic_info info;
    flic_result r;
    uint8_t palette[FLIC_PALETTE_BYTES];
    uint8_t* pixels;
    size_t size;
    FILE* out;
    int page;
    if (argc != 4) return 2;
    page = atoi(argv[2]);
    if (page < 1) return 2;
    r = flic_open_file(argv[1], &reader);
    if (r != FLIC_OK) return fail(argv[1], r);
    r = flic_get_info(reader, &info);
    if (r != FLIC_OK) return fail("info", r);
    size = (size_t)info.width * info.height;
    pixels = malloc(size);
    if (pixels == NULL) return 1;
    /* Step through the pages before it, as a player does. */
    for (uint32_t n = 0; n < (uint32_t)page; ++n) {
        r = flic_read_page(reader, n, pixels, info.width, size, palette);
        if (r != FLIC_OK) return fail("page", r);
    }
    out = fopen(argv[3], "wb");
    if (out == NULL || fwrite(pixels, 1, size, out) != size ||
        fwrite(palette, 1, sizeof(palette), out) != sizeof(palette) || fclose(out) != 0) {
        return 1;
    }
    printf("page %d of %u, %ux%u, %s\n", page, info.pages, info.width, info.height,
           info.type == FLIC_FORMAT_FLC ? "FLC" : "FLI");
    free(pixels);
    flic_close(reader);
    return 0;
}
