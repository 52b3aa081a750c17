/* libflic: reading and writing FLIC animations (FLI files, type 0xAF11, and FLC files, 0xAF12)
 * from C and from anything that calls C.
 *
 * One header, opaque handles, explicit result codes. Every function returns a flic_result and
 * checks its arguments: a null handle or buffer, or a buffer too small, gives a code and changes
 * nothing. Pictures, palettes, stamps and damage lists always go into buffers the caller owns
 * and sizes; the library keeps no state outside its handles. A handle is used by one thread at a
 * time; different handles may be used from different threads at once.
 *
 * Pages are numbered from 0 here (page 0 is the one the flic tool calls page 1). The closing
 * frame behind the last page, which turns it back into page 0 for a looping player, is never a
 * page. Limits are those of the format: at most 4000 pages, FLI pictures at most 320 x 200, and
 * 8 bits per pixel.
 *
 *     flic_reader* reader;
 *     if (flic_open_file("anim.flc", &reader) == FLIC_OK) {
 *         flic_info info;
 *         flic_get_info(reader, &info);
 *         uint8_t* pixels = malloc((size_t)info.width * info.height);
 *         uint8_t palette[FLIC_PALETTE_BYTES];
 *         for (uint32_t page = 0; page < info.pages; ++page)
 *             flic_read_page(reader, page, pixels, info.width, (size_t)info.width * info.height,
 *                            palette);
 *         flic_close(reader);
 *     }
 */
#ifndef FLIC_FLIC_H
#define FLIC_FLIC_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define FLIC_API
#else
#define FLIC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define FLIC_VERSION_MAJOR 1
#define FLIC_VERSION_MINOR 0

/* 256 colours of red, green, blue, 8 bits each (COLOR_64 components multiplied by 4). */
#define FLIC_PALETTE_BYTES 768
#define FLIC_MAX_PAGES 4000

typedef enum flic_result {
    FLIC_OK = 0,
    FLIC_ERROR_NULL_ARGUMENT = -1, /* a handle, buffer or out-pointer that must be given is null */
    FLIC_ERROR_INVALID_ARGUMENT = -2, /* a page past the last, an unknown format, a bad size */
    FLIC_ERROR_BUFFER_TOO_SMALL = -3, /* the buffer cannot hold what is asked (stride or size) */
    FLIC_ERROR_NO_MEMORY = -4,
    FLIC_ERROR_OPEN_FAILED = -5,    /* the file cannot be opened or created */
    FLIC_ERROR_READ_FAILED = -6,    /* the file ends early, or a read failed */
    FLIC_ERROR_WRITE_FAILED = -7,   /* a write failed, or the write callback refused */
    FLIC_ERROR_BAD_FORMAT = -8,     /* not a FLIC file, beyond its limits, or damaged */
    FLIC_ERROR_NO_STAMP = -9,       /* the first frame holds no postage stamp */
    FLIC_ERROR_NOT_SUPPORTED = -10, /* this build cannot do what is asked */
    FLIC_ERROR_BAD_STATE = -11      /* the handle refuses this call now (a writer after a failure
                                      or after flic_writer_finish) */
} flic_result;

/* Words for a result, for people: never null, a static string. */
FLIC_API const char* flic_result_message(flic_result result);

typedef enum flic_type {
    FLIC_FORMAT_FLI = 0xAF11, /* speed in 1/70 s */
    FLIC_FORMAT_FLC = 0xAF12  /* speed in milliseconds */
} flic_type;

/* ------------------------------------------------------------------------------------------ */
/* Reading                                                                                      */

typedef struct flic_reader flic_reader;

/* Opens a file by name, read only. The file stays open until flic_close. */
FLIC_API flic_result flic_open_file(const char* path, flic_reader** reader);
/* Opens `size` bytes at `data`. Nothing is copied: the bytes belong to the caller, who keeps them
 * unchanged until flic_close. More than 2^31 - 1 bytes is FLIC_ERROR_INVALID_ARGUMENT. */
FLIC_API flic_result flic_open_memory(const void* data, size_t size, flic_reader** reader);
/* Releases the reader and everything it holds. */
FLIC_API flic_result flic_close(flic_reader* reader);

typedef struct flic_info {
    uint32_t width;
    uint32_t height;
    uint32_t pages; /* the closing frame is not counted */
    uint32_t type;  /* FLIC_FORMAT_FLI or FLIC_FORMAT_FLC */
    uint32_t depth; /* bits per pixel the header names (0 read as 8); pages are read
                       as one byte a pixel */
    /* The delay between pages exactly as the file holds it: `speed` units of 1/ticks_per_second
     * seconds (1000 for FLC, 70 for FLI). */
    uint32_t speed;
    uint32_t ticks_per_second;
    uint32_t file_size; /* bytes of the file or span */
    uint32_t has_stamp; /* 1 when the first frame holds a postage stamp */
} flic_info;

FLIC_API flic_result flic_get_info(const flic_reader* reader, flic_info* info);

/* The delay that follows `page`, in microseconds or in milliseconds. Both are the exact delay
 * (speed / ticks_per_second seconds) rounded down to the whole unit, as the filter module, the
 * flic tool and the Python package give it: an FLI tick is 1/70 s, 14285 us, 14 ms. A delay
 * that does not fit 32 bits is FLIC_ERROR_BAD_FORMAT. The format has one delay for all pages;
 * a player asks for each page all the same. */
FLIC_API flic_result flic_page_delay_us(const flic_reader* reader, uint32_t page,
                                        uint32_t* delay_us);
FLIC_API flic_result flic_page_delay_ms(const flic_reader* reader, uint32_t page,
                                        uint32_t* delay_ms);

/* Page `page` as palette indices: height rows of width bytes, `stride` bytes apart (stride at
 * least width), top row first, in `pixels` of `size` bytes (at least stride * (height - 1) +
 * width), and its 256 colours in `palette` (FLIC_PALETTE_BYTES). Any page may be read in any
 * order; reading the next page decodes one frame, reading an earlier one decodes from the last
 * frame that paints a whole picture. A page that fails to decode leaves the buffers undefined. */
FLIC_API flic_result flic_read_page(flic_reader* reader, uint32_t page, uint8_t* pixels,
                                    size_t stride, size_t size, uint8_t* palette);

typedef enum flic_pixel_format {
    FLIC_PIXELS_RGB = 3, /* red, green, blue */
    FLIC_PIXELS_RGBA = 4 /* red, green, blue, 255 */
} flic_pixel_format;

/* The same page in true colour: each row width pixels of `format` bytes each, `stride` bytes
 * apart (at least width * format). */
FLIC_API flic_result flic_read_page_rgb(flic_reader* reader, uint32_t page,
                                        flic_pixel_format format, uint8_t* pixels, size_t stride,
                                        size_t size);

/* The postage stamp of the first frame: its size, then its indices (rows as for a page) into
 * the six-level colour cube, whose colours go to `palette` (216 entries, the rest black).
 * FLIC_ERROR_NO_STAMP when the file has none. */
FLIC_API flic_result flic_stamp_size(flic_reader* reader, uint32_t* width, uint32_t* height);
FLIC_API flic_result flic_read_stamp(flic_reader* reader, uint8_t* pixels, size_t stride,
                                     size_t size, uint8_t* palette);

/* What decoding passes over, as `flic check` reports it. */
typedef enum flic_damage_kind {
    FLIC_DAMAGE_PAST_ROW = 1,     /* a payload ran past its row's end: `count` rows, first `row` */
    FLIC_DAMAGE_PAST_PICTURE = 2, /* a payload had `count` lines below the picture, first `row` */
    FLIC_DAMAGE_BAD_RECORD = 3,   /* the record (or its chunk `chunk`, 1-based) is refused */
    FLIC_DAMAGE_MISSING_RECORDS =
        4,                      /* the file ends after `count` of the frames its header counts */
    FLIC_DAMAGE_UNDECODABLE = 5 /* the record does not decode: `code` says why */
} flic_damage_kind;

typedef struct flic_damage {
    uint32_t kind;       /* flic_damage_kind */
    uint32_t frame;      /* 0-based; equal to the page count for the closing frame */
    uint64_t offset;     /* of the record, or of the chunk for PAST_ROW and PAST_PICTURE */
    uint32_t chunk_type; /* the chunk's type for PAST_ROW and PAST_PICTURE, else 0 */
    uint32_t chunk;      /* BAD_RECORD: the refused chunk's number (1-based), 0 for the record */
    uint32_t count;
    uint32_t row;
    int32_t code; /* a flic_result for UNDECODABLE and BAD_RECORD, else 0 */
} flic_damage;

/* Notes: not damage. */
#define FLIC_NOTE_NO_CLOSING_FRAME 1u /* the file ends behind the last page */
#define FLIC_NOTE_PADDING_CUT 2u      /* the file ends inside the padding of its last record */

/* Walks every record and decodes each one. Up to `capacity` findings go to `damage` (which may
 * be null when capacity is 0); `*count` receives how many there are in all, so a caller may ask
 * once for the count and again with room for every finding. `*notes` (may be null) receives
 * FLIC_NOTE_ bits. A file with damage is still FLIC_OK: the findings say what is wrong. */
FLIC_API flic_result flic_check(flic_reader* reader, flic_damage* damage, size_t capacity,
                                size_t* count, uint32_t* notes);

/* ------------------------------------------------------------------------------------------ */
/* Writing                                                                                      */

typedef struct flic_writer flic_writer;

typedef struct flic_write_options {
    uint32_t type;   /* FLIC_FORMAT_FLC or FLIC_FORMAT_FLI */
    uint32_t width;  /* 1 to 65535 (FLI: at most 320) */
    uint32_t height; /* 1 to 65535 (FLI: at most 200) */
    uint32_t speed;  /* the delay in the file's own unit: ms for FLC, 1/70 s for FLI */
    uint32_t stamp;  /* FLC only: 1 puts a postage stamp of page 0 in the first frame */
} flic_write_options;

/* Where the bytes go when the writer does not make a file itself: `count` bytes for `offset`.
 * Writes come in file order, except that the 128-byte header at offset 0 is written last (its
 * place is first written as zeros). Return 0 when stored, anything else to fail the write. */
typedef int (*flic_write_callback)(void* user, uint64_t offset, const void* bytes, size_t count);

/* Creates (or empties) the file and starts an animation. */
FLIC_API flic_result flic_writer_open_file(const char* path, const flic_write_options* options,
                                           flic_writer** writer);
FLIC_API flic_result flic_writer_open_callback(flic_write_callback write, void* user,
                                               const flic_write_options* options,
                                               flic_writer** writer);
/* One page: height rows of width indices, `stride` bytes apart, and its 256 colours. Give the
 * same palette with every page for a shared palette: only the colours that change are written.
 * An FLI file keeps the top six bits of each colour. */
FLIC_API flic_result flic_writer_add_page(flic_writer* writer, const uint8_t* pixels, size_t stride,
                                          size_t size, const uint8_t* palette);
/* Writes the closing frame (which turns the last page back into page 0; an animation of one page
 * needs none and gets none) and the header; the animation is complete. A writer without pages
 * refuses with FLIC_ERROR_BAD_FORMAT. */
FLIC_API flic_result flic_writer_finish(flic_writer* writer);
/* Releases the writer; a file not finished is left as far as it was written. */
FLIC_API flic_result flic_writer_close(flic_writer* writer);

#ifdef __cplusplus
}
#endif

#endif /* FLIC_FLIC_H */
