// The C API's writer: every sample's pages written as FLC (and as FLI where they fit), to a file
// and through the callback, read back page for page; shared palettes, the closing frame, the
// stamp, and every refusal.
#include <flic/flic.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/test_support.h"

namespace flictest {
namespace {

// Pixels hold one byte per pixel with rows packed at the picture's own width. Palette holds
// FLIC_PALETTE_BYTES bytes, three for each colour.
struct Page {
    Bytes pixels, palette;
};

// The info's width doubles as the row stride of every page here, so pages only make sense together
// with the info they were read with.
struct Animation {
    flic_info info{};
    std::vector<Page> pages;
};

// Reads a whole file from memory through the public reader. It uses EXPECT rather than ASSERT
// because gtest's ASSERT macros need a void function. A failed open gives back an animation
// without pages, which the callers catch by comparing page counts.
Animation ReadAll(const Bytes& bytes) {
    Animation a;
    flic_reader* r = nullptr;
    EXPECT_EQ(flic_open_memory(bytes.data(), bytes.size(), &r), FLIC_OK);
    if (r == nullptr) return a;
    EXPECT_EQ(flic_get_info(r, &a.info), FLIC_OK);
    for (uint32_t n = 0; n < a.info.pages; ++n) {
        // Widening to size_t first makes the product a 64-bit one on 64-bit platforms, where two
        // uint32_t factors could wrap.
        Page p{Bytes(size_t{a.info.width} * a.info.height), Bytes(FLIC_PALETTE_BYTES)};
        // A page that fails to read is reported but still appended, so the index of each page
        // stays equal to its number in the file.
        EXPECT_EQ(
            flic_read_page(r, n, p.pixels.data(), a.info.width, p.pixels.size(), p.palette.data()),
            FLIC_OK);
        a.pages.push_back(std::move(p));
    }
    EXPECT_EQ(flic_close(r), FLIC_OK);
    return a;
}

// Bytes the callback was given, placed at their offsets.
struct Collected {
    Bytes bytes;
    // With -1 nothing is refused, since the write counter starts at 0 and goes up.
    int refuseAt = -1;  // the write (from 0) to refuse
    // Counts refused writes too, so after a clean run it is the total number of writes the writer
    // made.
    int writes = 0;
};

// The sink for flic_writer_open_callback: 0 accepts a write, anything else refuses it. The buffer
// only grows, so a write at a lower offset replaces bytes in place: 128 bytes at offset 0 followed
// by 4 bytes at offset 80 leave 128 bytes. A gap before a write is filled with zeros.
int Collect(void* user, uint64_t offset, const void* data, size_t count) {
    auto* c = static_cast<Collected*>(user);
    // The old count is compared before it goes up, so refuseAt 0 refuses the very first write. A
    // refused write stores nothing.
    if (c->writes++ == c->refuseAt) return 1;
    if (c->bytes.size() < offset + count) c->bytes.resize(offset + count);
    std::memcpy(c->bytes.data() + offset, data, count);
    return 0;
}

// Fields not set here stay zero. Speed counts in the format's own ticks, 1000 a second for FLC and
// 70 a second for FLI, so the default of 70 means 70 ms in an FLC but a full second in an FLI.
flic_write_options Options(uint32_t type, uint32_t width, uint32_t height, uint32_t speed = 70,
                           uint32_t stamp = 0) {
    flic_write_options o{};
    o.type = type;
    o.width = width;
    o.height = height;
    o.speed = speed;
    o.stamp = stamp;
    return o;
}

// Adds the pages in order and finishes the animation, stopping at the first result that isn't
// FLIC_OK. It doesn't close the writer, which stays the caller's job on success and failure alike.
flic_result WritePages(flic_writer* w, const Animation& a) {
    for (const Page& p : a.pages) {
        const flic_result r = flic_writer_add_page(w, p.pixels.data(), a.info.width,
                                                   p.pixels.size(), p.palette.data());
        if (r != FLIC_OK) return r;
    }
    return flic_writer_finish(w);
}

// The name is fixed for each sample and format, so two runs at once in the same build directory
// would write to the same file.
std::string TempPath(const std::string& name) {
    return std::string(FLIC_BUILD_DIR) + "/capi-writer-" + name;
}

const char* const kSamples[] = {"pillow_a.fli",     "pillow_2422.flc",   "pillow_hopper.fli",
                                "animpro_ANN2.FLI", "maxr_saveload.flc", "leather_example.flc"};

// The colours an FLI file keeps: the top six bits.
Bytes SixBits(Bytes palette) {
    // Clears the low two bits: 0xFF becomes 0xFC and 0x07 becomes 0x04. The palette is taken by
    // value, so the caller's copy keeps its full colours for other comparisons.
    for (uint8_t& c : palette) c &= 0xFC;
    return palette;
}

// Writes each sample twice per format, once to a file and once through Collect, and demands the
// same bytes from both before reading them back. Only the file's copy then needs checking page by
// page.
TEST(CapiWriter, EverySampleRoundTripsThroughFileAndCallback) {
    for (const char* name : kSamples) {
        const Animation source = ReadAll(ReadFileBytes(SamplePath(name)));
        for (const uint32_t type : {FLIC_FORMAT_FLC, FLIC_FORMAT_FLI}) {
            const bool fli = type == FLIC_FORMAT_FLI;
            // An FLI picture is at most 320 by 200, and the writer refuses a larger one, so bigger
            // samples are written as FLC only.
            if (fli && (source.info.width > 320 || source.info.height > 200)) continue;
            SCOPED_TRACE(std::string(name) + (fli ? " as FLI" : " as FLC"));
            const flic_write_options options =
                Options(type, source.info.width, source.info.height, 5);
            const std::string path = TempPath(std::string(name) + (fli ? ".fli" : ".flc"));
            flic_writer* w = nullptr;
            ASSERT_EQ(flic_writer_open_file(path.c_str(), &options, &w), FLIC_OK);
            ASSERT_EQ(WritePages(w, source), FLIC_OK);
            ASSERT_EQ(flic_writer_close(w), FLIC_OK);
            Collected collected;
            ASSERT_EQ(flic_writer_open_callback(Collect, &collected, &options, &w), FLIC_OK);
            ASSERT_EQ(WritePages(w, source), FLIC_OK);
            ASSERT_EQ(flic_writer_close(w), FLIC_OK);

            const Bytes file = ReadFileBytes(path);
            // The bytes are already in memory, so the file can go before the comparisons, and a
            // mismatch below leaves nothing behind.
            std::remove(path.c_str());
            EXPECT_EQ(file, collected.bytes);
            const Animation back = ReadAll(file);
            EXPECT_EQ(back.info.type, type);
            EXPECT_EQ(back.info.speed, 5u);
            // This must be an ASSERT: the loop indexes both page lists with the same n, and a
            // shorter list would be read past its end.
            ASSERT_EQ(back.pages.size(), source.pages.size());
            for (size_t n = 0; n < source.pages.size(); ++n) {
                EXPECT_EQ(back.pages[n].pixels, source.pages[n].pixels) << "page " << n;
                // An FLI is compared with the source reduced to six bits per component, an FLC
                // with the full eight.
                EXPECT_EQ(back.pages[n].palette,
                          fli ? SixBits(source.pages[n].palette) : source.pages[n].palette)
                    << "page " << n;
            }
            // A whole file: nothing passed over, and a closing frame behind the last page of
            // an animation of two pages or more.
            flic_reader* r = nullptr;
            ASSERT_EQ(flic_open_memory(file.data(), file.size(), &r), FLIC_OK);
            // Both start at 1 so that the zeros expected below can only come from flic_check
            // writing them.
            size_t count = 1;
            uint32_t notes = 1;
            EXPECT_EQ(flic_check(r, nullptr, 0, &count, &notes), FLIC_OK);
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(notes, source.pages.size() > 1 ? 0u : FLIC_NOTE_NO_CLOSING_FRAME);
            flic_close(r);
        }
    }
}

// One palette for every page is written once; a palette per page goes with its page.
TEST(CapiWriter, SharedAndPerPagePalettes) {
    const uint32_t width = 40, height = 30;
    Bytes palette(FLIC_PALETTE_BYTES);
    // The values wrap at 256, so byte 37 is 259 - 256 = 3. Low bits are set in many of them, which
    // shows that an FLC keeps all eight bits.
    for (size_t k = 0; k < palette.size(); ++k) palette[k] = static_cast<uint8_t>(k * 7);
    // Writes six pages, page n filled with index n, and returns the file's bytes. The pixels are
    // the same in both modes, so any difference in size comes from the palettes.
    auto write = [&](bool perPage) {
        Collected c;
        const flic_write_options options = Options(FLIC_FORMAT_FLC, width, height);
        flic_writer* w = nullptr;
        EXPECT_EQ(flic_writer_open_callback(Collect, &c, &options, &w), FLIC_OK);
        for (uint32_t n = 0; n < 6; ++n) {
            Bytes pixels(width * height, static_cast<uint8_t>(n));
            Bytes colours = palette;
            // Flips the first component of colour n, which always changes it. On page 1, byte 3
            // goes from 21 to 234. Each page starts again from the shared palette, so the change
            // of one page doesn't carry into the next.
            if (perPage) colours[3 * n] ^= 0xFF;
            EXPECT_EQ(flic_writer_add_page(w, pixels.data(), width, pixels.size(), colours.data()),
                      FLIC_OK);
        }
        EXPECT_EQ(flic_writer_finish(w), FLIC_OK);
        flic_writer_close(w);
        return c.bytes;
    };
    const Animation shared = ReadAll(write(false));
    const Bytes perPageBytes = write(true);
    const Animation perPage = ReadAll(perPageBytes);
    ASSERT_EQ(shared.pages.size(), 6u);
    ASSERT_EQ(perPage.pages.size(), 6u);
    for (uint32_t n = 0; n < 6; ++n) {
        EXPECT_EQ(shared.pages[n].palette, palette);
        Bytes own = palette;
        own[3 * n] ^= 0xFF;
        EXPECT_EQ(perPage.pages[n].palette, own) << n;
        EXPECT_EQ(perPage.pages[n].pixels, Bytes(width * height, static_cast<uint8_t>(n)));
    }
    // If the shared palette were written again with each page, the two files would come out close
    // in size. Being smaller is the sign that it wasn't repeated.
    EXPECT_LT(write(false).size(), perPageBytes.size());
}

// The chunk types of every frame of a whole file.
std::vector<uint16_t> ChunkTypes(const Bytes& file) {
    std::vector<uint16_t> types;
    auto u32 = [&](size_t at) {
        // The top byte is widened to uint32_t because a value of 0x80 or more shifted by 24 would
        // not fit a signed int. Little-endian order is spelled out, so the host's byte order
        // doesn't matter.
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24;
    };
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(file[at] | file[at + 1] << 8); };
    // The bounds test comes first so that the size is read only from a header that is wholly
    // there. A size below 16 ends the walk, and a size of zero would otherwise keep it on the same
    // frame for ever.
    for (size_t at = 128; at + 16 <= file.size() && u32(at) >= 16; at += u32(at)) {
        size_t chunk = at + 16;
        for (uint16_t c = 0; c < u16(at + 6) && chunk + 6 <= file.size(); ++c) {
            types.push_back(u16(chunk + 4));
            chunk += u32(chunk);
        }
    }
    return types;
}

// FLC files hold only their own type's chunks unless any chunk is asked for: an FLI sample's
// single-byte changes then go into the smaller DELTA_FLI.
TEST(CapiWriter, ChunkSets) {
    // The FLC written below is opened as 320 by 200 while WritePages takes its stride from the
    // sample, so this test depends on a sample of just that size.
    const Animation source = ReadAll(ReadFileBytes(SamplePath("pillow_a.fli")));
    const flic_write_options options = Options(FLIC_FORMAT_FLC, 320, 200);
    Bytes written[2];
    for (const uint32_t chunks : {FLIC_CHUNKS_STANDARD, FLIC_CHUNKS_ANY}) {
        Collected collected;
        flic_writer* w = nullptr;
        ASSERT_EQ(flic_writer_open_callback(Collect, &collected, &options, &w), FLIC_OK);
        ASSERT_EQ(flic_writer_set_chunks(w, chunks), FLIC_OK);
        ASSERT_EQ(WritePages(w, source), FLIC_OK);
        ASSERT_EQ(flic_writer_close(w), FLIC_OK);
        // The chunk set constant is the index, which works only while the two constants are 0 and
        // 1.
        written[chunks] = collected.bytes;
        const Animation back = ReadAll(collected.bytes);
        ASSERT_EQ(back.pages.size(), source.pages.size());
        for (size_t n = 0; n < source.pages.size(); ++n) {
            EXPECT_EQ(back.pages[n].pixels, source.pages[n].pixels) << "page " << n;
        }
    }
    for (const uint16_t type : ChunkTypes(written[FLIC_CHUNKS_STANDARD])) {
        EXPECT_TRUE(type == 4 || type == 7 || type == 15 || type == 16) << type;
    }
    const std::vector<uint16_t> any = ChunkTypes(written[FLIC_CHUNKS_ANY]);
    // Type 12 is the DELTA_FLI chunk, which the loop above doesn't allow in the standard set.
    // Finding it here proves that the wider set was really used and not merely accepted.
    EXPECT_NE(std::find(any.begin(), any.end(), uint16_t{12}), any.end());
    EXPECT_LT(written[FLIC_CHUNKS_ANY].size(), written[FLIC_CHUNKS_STANDARD].size());
}

// The last option asks for a stamp. It has to come out no larger than 100 by 63, and it must not
// show up as an extra page when the animation is read.
TEST(CapiWriter, StampOfTheFirstPage) {
    const Animation source = ReadAll(ReadFileBytes(SamplePath("maxr_saveload.flc")));
    const flic_write_options options =
        Options(FLIC_FORMAT_FLC, source.info.width, source.info.height, 70, 1);
    Collected c;
    flic_writer* w = nullptr;
    ASSERT_EQ(flic_writer_open_callback(Collect, &c, &options, &w), FLIC_OK);
    ASSERT_EQ(WritePages(w, source), FLIC_OK);
    flic_writer_close(w);
    flic_reader* r = nullptr;
    ASSERT_EQ(flic_open_memory(c.bytes.data(), c.bytes.size(), &r), FLIC_OK);
    uint32_t sw = 0, sh = 0;
    ASSERT_EQ(flic_stamp_size(r, &sw, &sh), FLIC_OK);
    EXPECT_TRUE(sw > 0 && sw <= 100 && sh > 0 && sh <= 63) << sw << "x" << sh;
    flic_close(r);
    EXPECT_EQ(ReadAll(c.bytes).pages.size(), source.pages.size());
}

// Goes from options refused at opening, through null arguments, to calls made in the wrong state
// on one real writer. The order of the last part matters, as each call relies on the state the
// calls before it left.
TEST(CapiWriter, Refusals) {
    Bytes pixels(320 * 200), palette(FLIC_PALETTE_BYTES);
    flic_writer* w = nullptr;
    const flic_write_options good = Options(FLIC_FORMAT_FLC, 320, 200);
    struct Case {
        const char* what;
        flic_write_options options;
        flic_result want;
    };
    // Each row breaks one rule and keeps the others. 16385 by 16385 has sides that fit 16 bits,
    // but its 268,468,225 pixels exceed the 268,435,456 of a 16384 by 16384 picture, which is
    // accepted in TheLimitsWrittenAreRead.
    const Case options[] = {
        {"type", Options(0x1234, 10, 10), FLIC_ERROR_INVALID_ARGUMENT},
        {"no width", Options(FLIC_FORMAT_FLC, 0, 10), FLIC_ERROR_INVALID_ARGUMENT},
        {"no height", Options(FLIC_FORMAT_FLC, 10, 0), FLIC_ERROR_INVALID_ARGUMENT},
        {"too wide", Options(FLIC_FORMAT_FLC, 65536, 10), FLIC_ERROR_INVALID_ARGUMENT},
        {"FLI too wide", Options(FLIC_FORMAT_FLI, 321, 200), FLIC_ERROR_INVALID_ARGUMENT},
        {"FLI too high", Options(FLIC_FORMAT_FLI, 320, 201), FLIC_ERROR_INVALID_ARGUMENT},
        {"FLI stamp", Options(FLIC_FORMAT_FLI, 32, 20, 5, 1), FLIC_ERROR_INVALID_ARGUMENT},
        // A picture the readers refuse, and delays past what flic_page_delay_us gives.
        {"above the pixel budget", Options(FLIC_FORMAT_FLC, 16385, 16385),
         FLIC_ERROR_INVALID_ARGUMENT},
        {"FLC delay", Options(FLIC_FORMAT_FLC, 10, 10, FLIC_MAX_SPEED_FLC + 1),
         FLIC_ERROR_INVALID_ARGUMENT},
        {"FLC delay of 2^32 - 1", Options(FLIC_FORMAT_FLC, 10, 10, UINT32_MAX),
         FLIC_ERROR_INVALID_ARGUMENT},
        {"FLI delay", Options(FLIC_FORMAT_FLI, 10, 10, FLIC_MAX_SPEED_FLI + 1),
         FLIC_ERROR_INVALID_ARGUMENT},
    };
    Collected c;
    for (const Case& k : options) {
        EXPECT_EQ(flic_writer_open_callback(Collect, &c, &k.options, &w), k.want) << k.what;
        // A refused open must leave no writer behind, so there is nothing to close after these
        // cases.
        EXPECT_EQ(w, nullptr);
    }
    EXPECT_EQ(flic_writer_open_file(nullptr, &good, &w), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_writer_open_file("x.flc", nullptr, &w), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_writer_open_file("x.flc", &good, nullptr), FLIC_ERROR_NULL_ARGUMENT);
    // Here the arguments are fine and the directory is what's missing, hence a result of its own.
    EXPECT_EQ(flic_writer_open_file("/nonexistent/x.flc", &good, &w), FLIC_ERROR_OPEN_FAILED);
    EXPECT_EQ(flic_writer_open_callback(nullptr, &c, &good, &w), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_writer_open_callback(Collect, &c, &good, nullptr), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_writer_open_callback(Collect, &c, nullptr, &w), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_writer_add_page(nullptr, pixels.data(), 320, pixels.size(), palette.data()),
              FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_writer_finish(nullptr), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_writer_close(nullptr), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_writer_set_chunks(nullptr, FLIC_CHUNKS_ANY), FLIC_ERROR_NULL_ARGUMENT);

    ASSERT_EQ(flic_writer_open_callback(Collect, &c, &good, &w), FLIC_OK);
    EXPECT_EQ(flic_writer_set_chunks(w, 2), FLIC_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(flic_writer_set_chunks(w, FLIC_CHUNKS_ANY), FLIC_OK);
    // This refusal doesn't spoil the writer: the same one takes a page and finishes further down.
    EXPECT_EQ(flic_writer_finish(w), FLIC_ERROR_BAD_FORMAT);  // no pages yet
    EXPECT_EQ(flic_writer_add_page(w, nullptr, 320, pixels.size(), palette.data()),
              FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_writer_add_page(w, pixels.data(), 320, pixels.size(), nullptr),
              FLIC_ERROR_NULL_ARGUMENT);
    // A stride of 319 is one short of the 320 pixels in a row, so rows would overlap.
    EXPECT_EQ(flic_writer_add_page(w, pixels.data(), 319, pixels.size(), palette.data()),
              FLIC_ERROR_BUFFER_TOO_SMALL);
    // The picture needs 320 * 200 = 64000 bytes and the size given is 63999. Neither refused call
    // counts as a page, so the valid one after them is still the first.
    EXPECT_EQ(flic_writer_add_page(w, pixels.data(), 320, pixels.size() - 1, palette.data()),
              FLIC_ERROR_BUFFER_TOO_SMALL);
    ASSERT_EQ(flic_writer_add_page(w, pixels.data(), 320, pixels.size(), palette.data()), FLIC_OK);
    // The chunk set holds for the whole file: chosen before the first page only.
    EXPECT_EQ(flic_writer_set_chunks(w, FLIC_CHUNKS_STANDARD), FLIC_ERROR_BAD_STATE);
    ASSERT_EQ(flic_writer_finish(w), FLIC_OK);
    EXPECT_EQ(flic_writer_add_page(w, pixels.data(), 320, pixels.size(), palette.data()),
              FLIC_ERROR_BAD_STATE);
    EXPECT_EQ(flic_writer_finish(w), FLIC_ERROR_BAD_STATE);
    // Closing reports success even after refused calls, as the animation itself was finished.
    EXPECT_EQ(flic_writer_close(w), FLIC_OK);
}

// A callback that refuses any one of its writes fails the animation with a write failure, and
// the writer refuses everything after it.
TEST(CapiWriter, RefusedWrites) {
    // The first run refuses nothing and only counts the writes. The loop then repeats the same
    // animation once per write, refusing a different one each time.
    Bytes pixels(64 * 48), palette(FLIC_PALETTE_BYTES, 9);
    const flic_write_options options = Options(FLIC_FORMAT_FLC, 64, 48);
    Collected all;
    flic_writer* w = nullptr;
    ASSERT_EQ(flic_writer_open_callback(Collect, &all, &options, &w), FLIC_OK);
    for (uint8_t n = 0; n < 3; ++n) {
        // The buffer carries over, so page 1 differs from page 0 only at pixel 100 and page 2 from
        // page 1 only at pixel 200.
        pixels[n * 100] = n;
        ASSERT_EQ(flic_writer_add_page(w, pixels.data(), 64, pixels.size(), palette.data()),
                  FLIC_OK);
    }
    ASSERT_EQ(flic_writer_finish(w), FLIC_OK);
    flic_writer_close(w);
    ASSERT_GT(all.writes, 2);
    // The pages are the same as in the counting run, so the write numbered refuse is expected to
    // come up in every round.
    for (int refuse = 0; refuse < all.writes; ++refuse) {
        SCOPED_TRACE(refuse);
        Collected c;
        c.refuseAt = refuse;
        Bytes page(64 * 48);
        // Any call from here to the finish may be the one that meets the refused write, so the
        // result is carried along and the remaining steps are skipped once it fails.
        flic_result r = flic_writer_open_callback(Collect, &c, &options, &w);
        for (uint8_t n = 0; n < 3 && r == FLIC_OK; ++n) {
            page[n * 100] = n;
            r = flic_writer_add_page(w, page.data(), 64, page.size(), palette.data());
        }
        if (r == FLIC_OK) r = flic_writer_finish(w);
        EXPECT_EQ(r, FLIC_ERROR_WRITE_FAILED);
        // There may be no writer if the refusal already came during opening. If there is one, it
        // must turn away further pages yet still close normally.
        if (w != nullptr) {
            EXPECT_EQ(flic_writer_add_page(w, page.data(), 64, page.size(), palette.data()),
                      FLIC_ERROR_BAD_STATE);
            EXPECT_EQ(flic_writer_close(w), FLIC_OK);
        }
        // Cleared so that the null test in the next round can't see the pointer just closed.
        w = nullptr;
    }
}

// The longest delays written read back exactly through flic_page_delay_us, and the largest
// picture the readers take is written.
TEST(CapiWriter, TheLimitsWrittenAreRead) {
    for (const uint32_t type : {FLIC_FORMAT_FLC, FLIC_FORMAT_FLI}) {
        const bool fli = type == FLIC_FORMAT_FLI;
        const uint32_t speed = fli ? FLIC_MAX_SPEED_FLI : FLIC_MAX_SPEED_FLC;
        const flic_write_options o = Options(type, 4, 2, speed);
        Collected c;
        flic_writer* w = nullptr;
        ASSERT_EQ(flic_writer_open_callback(Collect, &c, &o, &w), FLIC_OK);
        const Bytes pixels(8, 1), palette(FLIC_PALETTE_BYTES, 7);
        ASSERT_EQ(flic_writer_add_page(w, pixels.data(), 4, 8, palette.data()), FLIC_OK);
        ASSERT_EQ(flic_writer_finish(w), FLIC_OK);
        flic_writer_close(w);
        flic_reader* r = nullptr;
        ASSERT_EQ(flic_open_memory(c.bytes.data(), c.bytes.size(), &r), FLIC_OK);
        uint32_t us = 0;
        EXPECT_EQ(flic_page_delay_us(r, 0, &us), FLIC_OK);
        // FLI speeds count in 1/70 second and FLC speeds in milliseconds.
        const uint64_t ticks = fli ? 70 : 1000;
        // The product is taken in 64 bits because it can pass 2^32 before the division. An FLI
        // speed of 5, for example, gives 5000000 / 70 = 71428 microseconds, the fraction dropped.
        EXPECT_EQ(us, uint64_t{speed} * 1000000 / ticks);  // rounded down, as the delay rule
        flic_close(r);
    }
    // Only the opening is tried at this size. No page is added, which spares the test a pixel
    // buffer of 256 MiB.
    const flic_write_options largest = Options(FLIC_FORMAT_FLC, 16384, 16384);
    Collected c;
    flic_writer* w = nullptr;
    EXPECT_EQ(flic_writer_open_callback(Collect, &c, &largest, &w), FLIC_OK);
    if (w != nullptr) flic_writer_close(w);
}

}  // namespace
}  // namespace flictest
