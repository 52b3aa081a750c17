/* libflic: reading and writing FLIC animations (FLI files, type 0xAF11, and FLC files, 0xAF12)
 * from C and from anything that calls C.
 *
 * One header, opaque handles, explicit result codes. Every function returns a flic_result and
 * checks its arguments: a null handle or buffer, or a buffer too small, gives a code and changes
 * nothing. Pictures, palettes, stamps and damage lists always go into buffers the caller owns
 * and sizes; the library keeps no state outside its handles.
 *
 * Threads: a handle (reader or writer) is used by one thread at a time; a program that shares
 * one handle among threads holds a lock of its own around every call on it, flic_close included.
 * Different handles may be used from different threads at once, also when they are open on the
 * same file or over the same bytes: handles share nothing that a call changes. The bytes given
 * to flic_open_memory are only read, so any number of readers may be open over them.
 *
 * Pages are numbered from 0 here (page 0 is the one the flic tool calls page 1). The closing
 * frame behind the last page, which turns it back into page 0 for a looping player, is never a
 * page. Limits are those of the format: at most 4000 pages, FLI pictures at most 320 x 200, and
 * 8 bits per pixel in what is written. Deep-colour FLC files (15, 16 or 24 bits) are read too,
 * as RGB pages (flic_get_pixel_depth).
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
/* The largest picture read or written: 2^28 pixels (16384 x 16384). */
#define FLIC_MAX_PIXELS 268435456u
/* The longest delay written, in the file's unit: the longest flic_page_delay_us gives (2^32 - 1
 * microseconds), in FLC milliseconds and in FLI seventieths of a second. */
#define FLIC_MAX_SPEED_FLC 4294967u
#define FLIC_MAX_SPEED_FLI 300647u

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
    FLIC_ERROR_BAD_STATE = -11,     /* the handle refuses this call now (a writer after a failure
                                      or after flic_writer_finish) */
    FLIC_ERROR_NOT_PALETTISED = -12 /* the pages are deep colour, without palette indices: read
                                      them with flic_read_page_rgb */
} flic_result;

/* Words for a result, for people: never null, a static string. */
FLIC_API const char* flic_result_message(flic_result result);

typedef enum flic_type {
    FLIC_FORMAT_FLI = 0xAF11, /* speed in 1/70 s */
    FLIC_FORMAT_FLC = 0xAF12, /* speed in milliseconds */
    FLIC_FORMAT_DTA = 0xAF44  /* an extended FLC of 15, 16 or 24 bits; speed in milliseconds */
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

/* Why the header at the start of `bytes` (the first `size` bytes of a file: its 128-byte
 * header, or fewer for a file that short) is refused, in words that name the value and the limit:
 * "wrong magic 0x4141 (not a FLIC file)", "picture of 32768 x 32767 (more than 268435456
 * pixels)", "5000 frames (more than 4000)", "shorter than the 128-byte header (40 bytes)". An
 * empty string when the header passes. At most FLIC_HEADER_TEXT_BYTES bytes (with the final
 * zero) are written to `text`; a smaller `text_size` is FLIC_ERROR_BUFFER_TOO_SMALL. */
#define FLIC_HEADER_TEXT_BYTES 96
FLIC_API flic_result flic_describe_header(const void* bytes, size_t size, char* text,
                                          size_t text_size);

/* How a reader reads. The default (flic_open_file, flic_open_memory, or flags 0) is strict, as
 * the filter module is: a chunk of an unknown type, a file that ends inside a record, or a
 * payload that ends early fails the page with FLIC_ERROR_BAD_FORMAT or FLIC_ERROR_READ_FAILED.
 * FLIC_OPEN_LENIENT reads as collections need: a chunk of an unknown type is passed over by its
 * size (its frame shows the chunks it knows), a file that ends inside a record gives the pages
 * before it (flic_info's `pages` counts those), sound records between the frames are stepped
 * over, and a payload that ends early keeps what it drew; flic_get_passed_over says what was
 * passed over. A lenient reader reads pages forward from the last one read, or again from page
 * 0. flic_check reports the same damage whatever the mode. */
#define FLIC_OPEN_LENIENT 1u

typedef struct flic_open_options {
    uint32_t size;  /* sizeof(flic_open_options), so that later versions can add fields */
    uint32_t flags; /* FLIC_OPEN_ bits */
} flic_open_options;

/* flic_open_file and flic_open_memory with options (null: the defaults). */
FLIC_API flic_result flic_open_file_ex(const char* path, const flic_open_options* options,
                                       flic_reader** reader);
FLIC_API flic_result flic_open_memory_ex(const void* data, size_t size,
                                         const flic_open_options* options, flic_reader** reader);

/* What a lenient reader passed over when it walked the file (all 0 for a strict reader). */
typedef struct flic_passed_over {
    uint32_t header_pages;       /* the pages the header counts */
    uint32_t unknown_chunks;     /* chunks of types no decoder knows, passed over */
    uint32_t first_unknown_type; /* the type of the first of them */
    uint32_t sound_records;      /* sound records stepped over (1 when there are any) */
    uint32_t ended;              /* 1 when the file ends inside (or before) a page's record */
    uint32_t refused;            /* 1 when a page's record is refused by the reader */
    uint64_t stop_offset;        /* where that record starts, when ended or refused */
} flic_passed_over;

FLIC_API flic_result flic_get_passed_over(const flic_reader* reader, flic_passed_over* out);

typedef struct flic_info {
    uint32_t width;
    uint32_t height;
    uint32_t pages; /* the closing frame is not counted */
    uint32_t type;  /* FLIC_FORMAT_FLI, FLIC_FORMAT_FLC or FLIC_FORMAT_DTA */
    uint32_t depth; /* bits per pixel the header names (0 read as 8); how pages are read is
                       flic_get_pixel_depth's */
    /* The delay between pages exactly as the file holds it: `speed` units of 1/ticks_per_second
     * seconds (1000 for FLC, 70 for FLI). */
    uint32_t speed;
    uint32_t ticks_per_second;
    uint32_t file_size; /* bytes of the file or span */
    uint32_t has_stamp; /* 1 when the first frame holds a postage stamp */
} flic_info;

FLIC_API flic_result flic_get_info(const flic_reader* reader, flic_info* info);

/* The bits of a page's pixels: 8 for palette indices (flic_read_page), or a deep-colour file's
 * 15 (5-5-5 words; also an FLC whose header says 16), 16 (5-6-5 words, FLIC_FORMAT_DTA only) or
 * 24, whose pages flic_read_page_rgb gives and flic_read_page refuses with
 * FLIC_ERROR_NOT_PALETTISED. */
FLIC_API flic_result flic_get_pixel_depth(const flic_reader* reader, uint32_t* depth);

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
 * apart (at least width * format). The only way to read the pages of a deep-colour file: 5 and
 * 6 bits widen to 8 by repeating their top bits. */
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
        4,                       /* the file ends after `count` of the frames its header counts */
    FLIC_DAMAGE_UNDECODABLE = 5, /* the record does not decode: `code` says why */
    /* Not damage (the tool's check passes such a file; FLIC_NOTE_RECORDS_AFTER_CLOSING is set):
     * a whole record of `count` bytes at `offset` behind the closing frame, which no page shows
     * though a player that reads on may show it as one more frame; `frame` numbers these records
     * from 0. */
    FLIC_DAMAGE_AFTER_CLOSING = 6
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
#define FLIC_NOTE_NO_CLOSING_FRAME 1u      /* the file ends behind the last page */
#define FLIC_NOTE_PADDING_CUT 2u           /* the file ends inside the padding of its last record */
#define FLIC_NOTE_RECORDS_AFTER_CLOSING 4u /* records stand behind the closing frame */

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
    uint32_t width;  /* 1 to 65535 (FLI: at most 320); width x height at most FLIC_MAX_PIXELS */
    uint32_t height; /* 1 to 65535 (FLI: at most 200) */
    uint32_t speed;  /* the delay in the file's own unit: ms for FLC, 1/70 s for FLI; at most
                        FLIC_MAX_SPEED_FLC or FLIC_MAX_SPEED_FLI */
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
/* Which chunks the writer may put into the file. */
typedef enum flic_chunks {
    /* Only those the format's own tools put into the file's type, which is all the small
     * players inside game engines decode: COLOR_256, BYTE_RUN, DELTA_FLC, FLI_COPY and PSTAMP
     * in FLC files; COLOR_64, BYTE_RUN, DELTA_FLI and FLI_COPY in FLI files. The default. */
    FLIC_CHUNKS_STANDARD = 0,
    /* The smallest frames of any chunk the general readers decode in either type (FLC files
     * also take DELTA_FLI where it is smaller). */
    FLIC_CHUNKS_ANY = 1
} flic_chunks;
/* Chooses the chunk set (flic_chunks); only before the first page, FLIC_ERROR_BAD_STATE after
 * it. */
FLIC_API flic_result flic_writer_set_chunks(flic_writer* writer, uint32_t chunks);
/* Writes the closing frame (which turns the last page back into page 0; an animation of one page
 * needs none and gets none) and the header; the animation is complete. A writer without pages
 * refuses with FLIC_ERROR_BAD_FORMAT. */
FLIC_API flic_result flic_writer_finish(flic_writer* writer);
/* Releases the writer; a file not finished is left as far as it was written. */
FLIC_API flic_result flic_writer_close(flic_writer* writer);

/* ------------------------------------------------------------------------------------------ */
/* The chunks of a file                                                                         */

/* One chunk type the frames hold and how many chunks of it there are. */
typedef struct flic_chunk_kind {
    uint32_t type; /* the chunk's type field; flic_chunk_name names it */
    uint32_t count;
} flic_chunk_kind;

/* The chunk types of every frame record, the pages' and the closing frame's, in the order they
 * are first met, as `flic info` lists them. The walk ends at the first record the reader refuses,
 * whose chunks before the refused one still count. Up to `capacity` kinds go to `kinds` (which
 * may be null when capacity is 0); `*count` receives how many there are in all. */
FLIC_API flic_result flic_chunk_kinds(flic_reader* reader, flic_chunk_kind* kinds, size_t capacity,
                                      size_t* count);

/* The name of a chunk type as `flic info` shows it ("DELTA_FLC"), a static string; null for a
 * type the format does not define. */
FLIC_API const char* flic_chunk_name(uint32_t type);

/* ------------------------------------------------------------------------------------------ */
/* Players that count in milliseconds                                                           */

/* When page `page` starts (0 for page 0, up to `pages` for the end of the last), in whole
 * milliseconds from the start of page 0: the running time of the pages before it, rounded down
 * once by the delay rule above. A player whose timer counts in milliseconds (an image viewer, a
 * toolkit's animation API) that shows each page for start(page + 1) - start(page) never drifts
 * over a loop: an FLC file's pages keep their delay, an FLI file at 5/70 s a page gives 71, 71,
 * 72, 71, 72 ... ms. */
FLIC_API flic_result flic_page_start_ms(const flic_reader* reader, uint32_t page,
                                        uint64_t* start_ms);

#ifdef __cplusplus
}
#endif

#endif /* FLIC_FLIC_H */
