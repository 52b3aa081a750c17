// The whole-animation writer: every page it writes loads back as it was given, each frame is
// the smallest of the encodings the format offers, and what the format cannot hold is refused.
#include "encode/animation_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "container/bytes.h"
#include "encode/line_pack.h"
#include "tests/support/encode_host.h"
#include "tests/support/test_support.h"

namespace {

using namespace flictest;

// Writes sequences of generated pages with AnimationWriter and checks them in two ways: by loading
// pages back through the reader, and by walking the raw frames and chunks of the file. MixedPages
// makes the usual input and WriteAll takes it through the order the writer needs, which is Open,
// AddPage per page, then Finish. RecordsOf turns the finished bytes into sizes and chunk types, so
// the choice of encoding can be checked apart from the pixels. The later tests cover writing to a
// callback, refused input, failing kernel services and memory held over a long run.
struct Picture {
    Bytes pixels;
    Bytes palette;  // 768 bytes
};

// The records of a written file: each frame's size and its chunks' types and sizes.
struct Record {
    uint32_t size = 0;
    std::vector<std::pair<uint16_t, uint32_t>> chunks;
};

// Steps from frame to frame by the size each one states, and inside a frame from chunk to chunk in
// the same way. The sizes are followed as stored, so the input has to be a finished, well-formed
// file.
std::vector<Record> RecordsOf(const Bytes& file) {
    std::vector<Record> records;
    size_t at = kFlicHeaderSize;
    // Fewer bytes left than a frame header ends the walk, so an empty animation gives no records.
    while (at + kFrameHeaderSize <= file.size()) {
        Record r;
        r.size = LoadU32(&file[at]);
        const uint16_t chunks = LoadU16(&file[at + 6]);
        size_t c = at + kFrameHeaderSize;
        for (uint16_t i = 0; i < chunks; ++i) {
            r.chunks.emplace_back(LoadU16(&file[c + 4]), LoadU32(&file[c]));
            c += LoadU32(&file[c]);
        }
        records.push_back(r);
        // A frame of size 0 would leave the position where it is and the loop would not end. The
        // record is kept, so a test still sees it.
        if (r.size == 0) break;
        at += r.size;
    }
    return records;
}

// The colours a reader holds after loading `palette` from a file of `format`.
Bytes HeldColours(const Bytes& palette, AnimationFormat format) {
    // FLC keeps eight bits per component, so the palette comes back unchanged.
    Bytes held = palette;
    if (format == AnimationFormat::kFli) {
        // Six bits are stored and scaled back by 4, so the low two bits are lost: 255 becomes 63
        // and is read as 252.
        for (uint8_t& c : held) c = static_cast<uint8_t>((c >> 2) * 4);
    }
    return held;
}

// Rows are passed without padding, so the stride is the width. The first failure is returned at
// once and Finish is then skipped, which leaves the writer's destructor to release what it holds.
Result WriteAll(const std::string& path, const AnimationOptions& options,
                const std::vector<Picture>& pages) {
    AnimationWriter writer;
    Result r = writer.Open(path.c_str(), options);
    if (r != RESULT_SUCCESS) return r;
    for (const Picture& page : pages) {
        r = writer.AddPage(page.pixels.data(), options.width, page.palette.data());
        if (r != RESULT_SUCCESS) return r;
    }
    return writer.Finish();
}

// Pages that use every kind of frame: a whole picture, small changes, an unchanged page, a
// change of a few colours only, a black page and a page of noise.
std::vector<Picture> MixedPages(uint32_t width, uint32_t height, uint32_t seed) {
    // The same seed gives the same pages, and tests rely on the order of the seven: first, edited,
    // edited again, recoloured, black, noise, first. Ending on the first picture means the closing
    // frame, which leads back to page 1, has nothing to change.
    PictureMaker maker(seed);
    Picture first;
    for (uint32_t y = 0; y < height; ++y) {
        const Bytes row = maker.Row(width);
        first.pixels.insert(first.pixels.end(), row.begin(), row.end());
    }
    first.palette.resize(768);
    for (uint8_t& c : first.palette) c = static_cast<uint8_t>(maker.Next());
    std::vector<Picture> pages = {first};
    Picture edited = first;
    // Editing one row in three leaves unchanged rows between the edited ones; a height of 10
    // touches rows 0, 3, 6 and 9.
    for (uint32_t y = 0; y < height; y += 3) {
        const Bytes row(edited.pixels.begin() + y * width, edited.pixels.begin() + (y + 1) * width);
        const Bytes changed = maker.Edit(row);
        std::copy(changed.begin(), changed.end(), edited.pixels.begin() + y * width);
    }
    pages.push_back(edited);
    pages.push_back(edited);
    Picture recoloured = edited;
    // Changes the first component of colour 7 and the last of colour 200. Both masks have bits
    // above the lowest two, so the change survives the six-bit colours of FLI. The two colours lie
    // far apart and need a palette packet each.
    recoloured.palette[3 * 7] ^= 0x55;
    recoloured.palette[3 * 200 + 2] ^= 0x0F;
    pages.push_back(recoloured);
    Picture black = recoloured;
    std::fill(black.pixels.begin(), black.pixels.end(), 0);
    pages.push_back(black);
    Picture noise = recoloured;
    for (uint8_t& p : noise.pixels) p = static_cast<uint8_t>(maker.Next());
    pages.push_back(noise);
    // Going back to the first page changes both the pixels and the two recoloured entries.
    pages.push_back(first);
    return pages;
}

// The sizes include a single pixel, widths that are not a multiple of 4 and 320 x 200, the largest
// FLI that Open accepts.
TEST(AnimationWriter, EveryPageLoadsBackAsItWasGiven) {
    const struct {
        AnimationFormat format;
        uint16_t width;
        uint16_t height;
    } cases[] = {
        {AnimationFormat::kFlc, 1, 1},   {AnimationFormat::kFlc, 37, 21},
        {AnimationFormat::kFlc, 64, 40}, {AnimationFormat::kFlc, 700, 9},
        {AnimationFormat::kFli, 37, 21}, {AnimationFormat::kFli, 320, 200},
        {AnimationFormat::kFli, 3, 1},
    };
    TempDir dir;
    uint32_t seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                     (c.format == AnimationFormat::kFli ? " FLI" : " FLC"));
        const std::vector<Picture> pages = MixedPages(c.width, c.height, ++seed);
        // The name is the same for each case, so a shorter file must fully replace a longer one.
        // Bytes left over would show in the comparison of header size and file size below.
        const std::string path = dir.path("made");
        AnimationOptions options;
        options.format = c.format;
        options.width = c.width;
        options.height = c.height;
        options.speed = 5;
        ASSERT_EQ(WriteAll(path, options, pages), RESULT_SUCCESS);
        const Bytes file = ReadFileBytes(path);
        const FlicHeader header = HeaderOf(file);
        EXPECT_EQ(header.size, file.size());
        // The header counts the pages without the closing frame, while RecordsOf further down
        // finds one record more.
        EXPECT_EQ(header.frames, pages.size());
        EXPECT_EQ(header.speed, 5u);
        EXPECT_EQ(header.type, c.format == AnimationFormat::kFli ? FLIC_TYPE_FLI : FLIC_TYPE_FLC);
        for (size_t i = 0; i < pages.size(); ++i) {
            // Page numbers start at 1, the index at 0.
            const LoadedPage loaded = LoadPage(path, static_cast<int32_t>(i + 1));
            ASSERT_EQ(loaded.result, RESULT_SUCCESS) << "page " << i + 1;
            EXPECT_EQ(loaded.pixels, pages[i].pixels) << "page " << i + 1;
            EXPECT_EQ(loaded.palette, HeldColours(pages[i].palette, c.format)) << "page " << i + 1;
        }
        // A closing frame follows the pages.
        EXPECT_EQ(RecordsOf(file).size(), pages.size() + 1);
    }
    // One page needs no closing frame.
    AnimationOptions options;
    // Format and speed keep their defaults here.
    options.width = 5;
    options.height = 3;
    const std::vector<Picture> one = {MixedPages(5, 3, 1)[0]};
    ASSERT_EQ(WriteAll(dir.path("one"), options, one), RESULT_SUCCESS);
    const Bytes file = ReadFileBytes(dir.path("one"));
    EXPECT_EQ(RecordsOf(file).size(), 1u);
    EXPECT_EQ(HeaderOf(file).size, file.size());
    {}
}

// Pages of runs, noise, zeros and word patterns at every width from 1 to 40 and at random
// widths up to 700 (FLI: 320), each edited in a few stretches from the one before: whichever
// packing each frame takes, the reader gives every page back.
TEST(AnimationWriter, PagesOfEveryWidthLoadBack) {
    TempDir dir;
    PictureMaker maker(77);
    const std::string path = dir.path("widths");
    for (int i = 0; i < 70; ++i) {
        // Alternating formats means that, over the first 40 rounds, odd widths are written as FLC
        // and even widths as FLI.
        const bool fli = i % 2 == 1;
        const uint32_t most = fli ? 320 : 700;
        // Adding 1 keeps the random widths and heights from being 0, which Open refuses.
        const auto width = static_cast<uint16_t>(i < 40 ? i + 1 : 1 + maker.Below(most));
        const auto height = static_cast<uint16_t>(1 + maker.Below(12));
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) +
                     (fli ? " FLI" : " FLC"));
        std::vector<Picture> pages(1);
        pages[0].palette.assign(768, 0);
        // With the low two bits cleared, the colours lose nothing when FLI stores six bits. The
        // palette stays the same for the whole file and the checks below compare pixels.
        for (uint8_t& c : pages[0].palette) c = static_cast<uint8_t>(maker.Next() & 0xFC);
        for (uint32_t y = 0; y < height; ++y) {
            const Bytes row = maker.Row(width);
            pages[0].pixels.insert(pages[0].pixels.end(), row.begin(), row.end());
        }
        for (int k = 0; k < 4; ++k) {
            // Copied from the page before, so edits add up over the four rounds and the file holds
            // five pages.
            Picture next = pages.back();
            for (uint32_t y = 0; y < height; ++y) {
                const Bytes row(next.pixels.begin() + y * width,
                                next.pixels.begin() + (y + 1) * width);
                const Bytes edited = maker.Edit(row);
                std::copy(edited.begin(), edited.end(), next.pixels.begin() + y * width);
            }
            pages.push_back(next);
        }
        AnimationOptions options;
        options.format = fli ? AnimationFormat::kFli : AnimationFormat::kFlc;
        options.width = width;
        options.height = height;
        ASSERT_EQ(WriteAll(path, options, pages), RESULT_SUCCESS);
        for (size_t p = 0; p < pages.size(); ++p) {
            const LoadedPage loaded = LoadPage(path, static_cast<int32_t>(p + 1));
            ASSERT_EQ(loaded.result, RESULT_SUCCESS);
            ASSERT_EQ(loaded.pixels, pages[p].pixels) << "page " << p + 1;
        }
    }
}

// A BYTE_RUN line of more packets than its count byte holds stores 0 there, which readers take
// as "decode by width"; one of 255 or fewer stores the true count.
TEST(AnimationWriter, ByteRunCountsThatDoNotFitAreZero) {
    // A run covers three pixels, so 765 makes 255 packets, the most a byte can count, and 768
    // makes 256, one too many.
    const struct {
        uint32_t width;
        uint8_t count;
    } cases[] = {
        {2000, 0},  // 667 runs of three bytes
        {765, 255},
        {768, 0},
        {30, 10},
    };
    for (const auto& c : cases) {
        Bytes row(c.width);
        // The value wraps to 0 after 255, at pixel 768, but neighbouring runs still differ and do
        // not merge.
        for (uint32_t i = 0; i < c.width; ++i) row[i] = static_cast<uint8_t>(i / 3);
        Bytes out(2 * c.width + 1);
        uint32_t length = 0;
        ASSERT_EQ(PackByteRunLineCompact(row.data(), c.width, out.data(), &length), RESULT_SUCCESS);
        EXPECT_EQ(out[0], c.count) << c.width;
        // One count byte, then two bytes per run with the division rounded up: width 30 gives 1 +
        // 2 * 10 = 21, and 2000 gives 1 + 2 * 667 = 1335.
        EXPECT_EQ(length, 1 + 2 * ((c.width + 2) / 3)) << c.width;
    }
}

TEST(AnimationWriter, EachFrameIsTheSmallestEncodingReadersAccept) {
    TempDir dir;
    const std::string path = dir.path("made.flc");
    // One width is not a multiple of 4 and the other is, since the choice for noise below depends
    // on it.
    for (const uint16_t width : {37, 40}) {
        SCOPED_TRACE(width);
        const std::vector<Picture> pages = MixedPages(width, 21, 7);
        AnimationOptions options;
        options.width = width;
        options.height = 21;
        ASSERT_EQ(WriteAll(path, options, pages), RESULT_SUCCESS);
        const std::vector<Record> records = RecordsOf(ReadFileBytes(path));
        ASSERT_EQ(records.size(), pages.size() + 1);
        // Page 1: every colour, then the picture as BYTE_RUN (noise packs no smaller).
        ASSERT_EQ(records[0].chunks.size(), 2u);
        EXPECT_EQ(records[0].chunks[0], std::make_pair(CHUNK_COLOR_256, kFullPaletteChunkSize));
        // Page 3 repeats page 2: a frame of no chunks.
        EXPECT_EQ(records[2].size, kFrameHeaderSize);
        EXPECT_TRUE(records[2].chunks.empty());
        // Page 4 changes two colours only: one palette chunk of two packets of one colour.
        ASSERT_EQ(records[3].chunks.size(), 1u);
        // The 18 bytes are a 6-byte chunk header, a 2-byte packet count and two packets of 5:
        // skip, count and three components.
        EXPECT_EQ(records[3].chunks[0], std::make_pair(CHUNK_COLOR_256, uint32_t{6 + 2 + 2 * 5}));
        // Page 5 is black: runs of zero, since Pillow 9 refuses BLACK chunks.
        ASSERT_EQ(records[4].chunks.size(), 1u);
        EXPECT_EQ(records[4].chunks[0].first, CHUNK_BYTE_RUN);
        // A black line needs at most 3 bytes, the count byte and one packet of two, so 21 lines
        // take no more than 63 beyond the chunk header.
        EXPECT_LE(records[4].chunks[0].second, kChunkHeaderSize + 21u * (1 + 2));
        // Page 6 is noise: FLI_COPY only where rows need no padding, BYTE_RUN otherwise.
        ASSERT_EQ(records[5].chunks.size(), 1u);
        EXPECT_EQ(records[5].chunks[0].first, width % 4 == 0 ? CHUNK_FLI_COPY : CHUNK_BYTE_RUN);
        for (const Record& r : records) {
            for (const auto& chunk : r.chunks) {
                // Checked over the whole file, so an unpadded width may not get a copy chunk on
                // the other pages either.
                if (width % 4 != 0) {
                    EXPECT_NE(chunk.first, CHUNK_FLI_COPY);
                }
            }
        }
    }
}

TEST(AnimationWriter, FliFilesHoldOnlyFliChunks) {
    // Colours in COLOR_64 (six bits), or in COLOR_256 when asked for, as some FLI files carry
    // them; the pages load back with the colours the chunk holds.
    const struct {
        bool eightBit;
        uint16_t colourChunk;
        uint16_t otherColourChunk;
    } cases[] = {
        {false, CHUNK_COLOR_64, CHUNK_COLOR_256},
        {true, CHUNK_COLOR_256, CHUNK_COLOR_64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eightBit ? "8-bit colours" : "6-bit colours");
        TempDir dir;
        const std::string path = dir.path("made.fli");
        const std::vector<Picture> pages = MixedPages(64, 30, 11);
        AnimationOptions options;
        options.format = AnimationFormat::kFli;
        options.width = 64;
        options.height = 30;
        options.fliEightBitColours = c.eightBit;
        // Driven by hand rather than through WriteAll, because stats() is read from the writer
        // after Finish.
        AnimationWriter writer;
        ASSERT_EQ(writer.Open(path.c_str(), options), RESULT_SUCCESS);
        for (const Picture& page : pages) {
            ASSERT_EQ(writer.AddPage(page.pixels.data(), 64, page.palette.data()), RESULT_SUCCESS);
        }
        ASSERT_EQ(writer.Finish(), RESULT_SUCCESS);
        // The pages' colours have low bits of their own.
        EXPECT_EQ(writer.stats().coloursRounded, !c.eightBit);
        EXPECT_EQ(HeaderOf(ReadFileBytes(path)).type, FLIC_TYPE_FLI);
        // Records that the expected colour chunk was seen at least once. Without it the checks for
        // absent types would also pass on a file that holds no colours.
        bool colours = false;
        for (const Record& r : RecordsOf(ReadFileBytes(path))) {
            for (const auto& chunk : r.chunks) {
                EXPECT_NE(chunk.first, c.otherColourChunk);
                EXPECT_NE(chunk.first, CHUNK_DELTA_FLC);
                EXPECT_NE(chunk.first, CHUNK_PSTAMP);
                colours = colours || chunk.first == c.colourChunk;
            }
        }
        EXPECT_TRUE(colours);
        for (size_t i = 0; i < pages.size(); ++i) {
            const LoadedPage loaded = LoadPage(path, static_cast<int32_t>(i + 1));
            ASSERT_EQ(loaded.result, RESULT_SUCCESS) << "page " << i + 1;
            EXPECT_EQ(loaded.pixels, pages[i].pixels) << "page " << i + 1;
            EXPECT_EQ(loaded.palette, c.eightBit
                                          ? pages[i].palette
                                          : HeldColours(pages[i].palette, AnimationFormat::kFli))
                << "page " << i + 1;
        }
    }
}

// The file and the memory copy come from the same pages, except that the memory writer also gets
// one repeated page, which should add a bare frame header.
TEST(AnimationWriter, ASinkGetsTheBytesOfTheFile) {
    TempDir dir;
    const std::vector<Picture> pages = MixedPages(33, 17, 5);
    AnimationOptions options;
    options.width = 33;
    options.height = 17;
    options.stamp = true;
    ASSERT_EQ(WriteAll(dir.path("made.flc"), options, pages), RESULT_SUCCESS);

    Bytes memory;
    AnimationSink sink;
    sink.context = &memory;
    // The lambda captures nothing, so it reaches the buffer through the context pointer. The
    // buffer grows when a write ends past it and does not shrink, so a write to an earlier offset
    // replaces bytes in place and keeps those after it.
    sink.write = [](void* context, uint32_t offset, const uint8_t* bytes, uint32_t count) {
        Bytes& out = *static_cast<Bytes*>(context);
        if (out.size() < offset + count) out.resize(offset + count);
        std::memcpy(out.data() + offset, bytes, count);
        return RESULT_SUCCESS;
    };
    AnimationWriter writer;
    ASSERT_EQ(writer.Open(sink, options), RESULT_SUCCESS);
    for (const Picture& page : pages) {
        ASSERT_EQ(writer.AddPage(page.pixels.data(), 33, page.palette.data()), RESULT_SUCCESS);
    }
    // Placed after the last page, so the frames before it stay byte for byte those of the file.
    ASSERT_EQ(writer.RepeatPage(), RESULT_SUCCESS);
    ASSERT_EQ(writer.Finish(), RESULT_SUCCESS);
    const Bytes file = ReadFileBytes(dir.path("made.flc"));
    // The same file, but for the repeated page (16 bytes more) and the header that counts it.
    ASSERT_EQ(memory.size(), file.size() + kFrameHeaderSize);
    EXPECT_EQ(HeaderOf(memory).frames, pages.size() + 1);
    // The header is left out because its size and frame count differ. The last 16 bytes are left
    // out because the repeated page's frame stands there in memory, with the closing frame after
    // it.
    EXPECT_TRUE(std::equal(file.begin() + kFlicHeaderSize, file.end() - 16,
                           memory.begin() + kFlicHeaderSize));
    EXPECT_EQ(writer.stats().bytes, memory.size());
    // A sink's failure comes back unchanged and the writer refuses more.
    sink.write = [](void*, uint32_t, const uint8_t*, uint32_t) { return RESULT_WRITE_FAILED; };
    AnimationWriter failing;
    // Open itself must report the failure, so the writer has to write to the sink before a page is
    // added.
    EXPECT_EQ(failing.Open(sink, options), RESULT_WRITE_FAILED);
    AnimationWriter noSink;
    EXPECT_EQ(noSink.Open(AnimationSink{}, options), RESULT_BAD_FORMAT);
    // The refusal now is RESULT_BAD_FORMAT, not the sink's own code: the writer is no longer open
    // for pages.
    EXPECT_EQ(failing.AddPage(pages[0].pixels.data(), 33, pages[0].palette.data()),
              RESULT_BAD_FORMAT);
}

TEST(AnimationWriter, RefusesWhatTheFormatCannotHold) {
    TempDir dir;
    const std::string path = dir.path("refused");
    // The FLI sizes are one past the limit in one direction at a time. The last row has a size
    // that fits and is refused for its stamp.
    const struct {
        AnimationFormat format;
        uint16_t width;
        uint16_t height;
        bool stamp;
    } refused[] = {
        {AnimationFormat::kFlc, 0, 10, false},    {AnimationFormat::kFlc, 10, 0, false},
        {AnimationFormat::kFli, 321, 200, false}, {AnimationFormat::kFli, 320, 201, false},
        {AnimationFormat::kFli, 32, 20, true},
    };
    for (const auto& c : refused) {
        AnimationOptions options;
        options.format = c.format;
        options.width = c.width;
        options.height = c.height;
        options.stamp = c.stamp;
        AnimationWriter writer;
        EXPECT_EQ(writer.Open(path.c_str(), options), RESULT_BAD_FORMAT);
    }
    AnimationOptions options;
    options.width = 1;
    options.height = 1;
    AnimationWriter empty;
    ASSERT_EQ(empty.Open(path.c_str(), options), RESULT_SUCCESS);
    // There is no page to repeat yet, and a file without pages cannot be finished.
    EXPECT_EQ(empty.RepeatPage(), RESULT_BAD_FORMAT);
    EXPECT_EQ(empty.Finish(), RESULT_BAD_FORMAT);

    // 4000 pages at most; after Finish nothing more goes in.
    const std::string longPath = dir.path("long");
    AnimationWriter full;
    ASSERT_EQ(full.Open(longPath.c_str(), options), RESULT_SUCCESS);
    const uint8_t pixel = 1;
    const Bytes palette(768, 9);
    ASSERT_EQ(full.AddPage(&pixel, 1, palette.data()), RESULT_SUCCESS);
    // Counting from 1 allows for the page just added: 3999 repeats bring the total to 4000.
    for (int i = 1; i < 4000; ++i) ASSERT_EQ(full.RepeatPage(), RESULT_SUCCESS);
    EXPECT_EQ(full.AddPage(&pixel, 1, palette.data()), RESULT_BAD_FORMAT);
    EXPECT_EQ(full.RepeatPage(), RESULT_BAD_FORMAT);
    // The two refused calls must not spoil the writer: it still finishes, and the header below
    // gives 4000 frames.
    ASSERT_EQ(full.Finish(), RESULT_SUCCESS);
    EXPECT_EQ(full.AddPage(&pixel, 1, palette.data()), RESULT_BAD_FORMAT);
    EXPECT_EQ(HeaderOf(ReadFileBytes(longPath)).frames, 4000);
}

TEST(AnimationWriter, EveryKernelFailureComesBackAndReleasesEverything) {
    TempDir dir;
    const std::string path = dir.path("swept.flc");
    const std::vector<Picture> pages = MixedPages(24, 10, 9);
    FailureSweep(
        [&] {
            // The stamp is turned on so that the sweep reaches the code that makes it. The writer
            // lives inside WriteAll, so it is destroyed before the result is returned, even when a
            // call fails halfway.
            AnimationOptions options;
            options.width = 24;
            options.height = 10;
            options.stamp = true;
            return WriteAll(path, options, pages);
        },
        [&](KernelService service, int32_t n, Result result) {
            SCOPED_TRACE("service " + std::to_string(service) + " call " + std::to_string(n));
            // A failed service is a failure code, never success and never a byte count.
            EXPECT_LT(result, 0);
        });
}

TEST(AnimationWriter, HoldsNoMoreMemoryForMorePages) {
    TempDir dir;
    const std::vector<Picture> pages = MixedPages(48, 32, 3);
    AnimationOptions options;
    options.width = 48;
    options.height = 32;
    // Taken before the writer exists, for the check on open files at the end.
    const KernelLiveCounts before = LiveCounts();
    AnimationWriter writer;
    ASSERT_EQ(writer.Open(dir.path("long.flc").c_str(), options), RESULT_SUCCESS);
    ASSERT_EQ(writer.AddPage(pages[0].pixels.data(), 48, pages[0].palette.data()), RESULT_SUCCESS);
    // Taken after one page, so buffers set up by Open or by the first page are part of the
    // baseline.
    const KernelLiveCounts afterOne = LiveCounts();
    for (int i = 0; i < 300; ++i) {
        // Cycling through the seven mixed pages runs the different kinds of frame many times over,
        // so a buffer kept per page would show in the counts.
        const Picture& page = pages[static_cast<size_t>(i) % pages.size()];
        ASSERT_EQ(writer.AddPage(page.pixels.data(), 48, page.palette.data()), RESULT_SUCCESS);
    }
    EXPECT_TRUE(SameCounts(LiveCounts(), afterOne)) << Describe(LiveCounts());
    ASSERT_EQ(writer.Finish(), RESULT_SUCCESS);
    // Compares files alone, since the writer is still in scope and may hold memory until it is
    // destroyed.
    EXPECT_EQ(LiveCounts().files, before.files);
}

}  // namespace
