// The C API's reader: every real sample page for page against the expected pages, from a file
// and from memory; random access; the delay, stamp and damage report; and every refusal.
#include <flic/flic.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace flictest {
namespace {

// Reads the sample files and altered copies of them through owned handles, and compares what comes
// back with stored MD5 digests, the raw header bytes or figures worked out in the test. OpenFile
// and OpenMemory give a Reader, Info supplies the sizes, and ReadPage uses them to fetch one page
// with its palette. Tests that need a special file change a sample's bytes first and open the
// result from memory. Most tests own their reader through this closer, so closing is checked as
// well; the threaded test and the header test handle raw pointers.
struct ReaderCloser {
    // Runs at the end of each Reader's scope. A unique_ptr does not call its deleter on null, so a
    // failed open adds no second failure from closing a null handle.
    void operator()(flic_reader* r) const { EXPECT_EQ(flic_close(r), FLIC_OK); }
};
using Reader = std::unique_ptr<flic_reader, ReaderCloser>;

// Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. After a
// failed open the caller gets whatever the open left in the handle, which is null unless the call
// set it.
Reader OpenFile(const std::string& path) {
    flic_reader* r = nullptr;
    EXPECT_EQ(flic_open_file(path.c_str(), &r), FLIC_OK) << path;
    return Reader(r);
}

Reader OpenMemory(const Bytes& bytes) {
    flic_reader* r = nullptr;
    EXPECT_EQ(flic_open_memory(bytes.data(), bytes.size(), &r), FLIC_OK);
    return Reader(r);
}

flic_info Info(flic_reader* r) {
    flic_info info{};
    EXPECT_EQ(flic_get_info(r, &info), FLIC_OK);
    return info;
}

struct Page {
    Bytes pixels, palette;
};

// Reads with no gap between rows: the stride is the width, so pixel x of row y lies at y * width +
// x. The width is widened to size_t first so that the product is not worked out in 32 bits.
Page ReadPage(flic_reader* r, uint32_t page) {
    const flic_info info = Info(r);
    Page p{Bytes(size_t{info.width} * info.height), Bytes(FLIC_PALETTE_BYTES)};
    EXPECT_EQ(
        flic_read_page(r, page, p.pixels.data(), info.width, p.pixels.size(), p.palette.data()),
        FLIC_OK)
        << "page " << page;
    return p;
}

TEST(CapiSamples, EveryPageFromFileAndMemoryMatches) {
    const auto& expected = ExpectedSamplePages();
    // With an empty table the loop below would run no times and the test would pass having read
    // nothing.
    ASSERT_FALSE(expected.empty());
    for (const auto& [file, pages] : expected) {
        SCOPED_TRACE(file);
        const Bytes bytes = ReadFileBytes(SamplePath(file));
        Reader fromFile = OpenFile(SamplePath(file));
        Reader fromMemory = OpenMemory(bytes);
        ASSERT_TRUE(fromFile && fromMemory);
        const flic_info info = Info(fromFile.get());
        const flic_info memoryInfo = Info(fromMemory.get());
        // Compares the structs as raw bytes, so a field added to flic_info later is covered
        // without a change here.
        EXPECT_EQ(std::memcmp(&info, &memoryInfo, sizeof(info)), 0);
        EXPECT_EQ(info.pages, pages.size());
        EXPECT_EQ(info.file_size, bytes.size());
        for (uint32_t n = 0; n < pages.size(); ++n) {
            SCOPED_TRACE(n);
            const Page a = ReadPage(fromFile.get(), n);
            const Page b = ReadPage(fromMemory.get(), n);
            EXPECT_EQ(MD5Hex(a.pixels), pages[n].pictureMd5);
            EXPECT_EQ(MD5Hex(a.palette), pages[n].paletteMd5);
            EXPECT_EQ(a.pixels, b.pixels);
            EXPECT_EQ(a.palette, b.palette);
        }
        uint32_t notes = 0;
        // Starts at 1 so that the expected 0 must have been written by the check.
        size_t count = 1;
        EXPECT_EQ(flic_check(fromMemory.get(), nullptr, 0, &count, &notes), FLIC_OK);
        EXPECT_EQ(count, 0u);
    }
}

// Backwards, forwards and repeated: the same pages as stepping through in order.
TEST(CapiSamples, RandomAccessMatches) {
    const auto& expected = ExpectedSamplePages();
    for (const auto& [file, pages] : expected) {
        SCOPED_TRACE(file);
        Reader r = OpenFile(SamplePath(file));
        const uint32_t n = static_cast<uint32_t>(pages.size());
        // For 27 pages the order is 26, 13, 0, 13, 13, 26, 9: the last page with nothing read
        // before it, steps back, jumps ahead and one page twice running. For a file of one page
        // they are all page 0.
        for (uint32_t page : {n - 1, n / 2, 0u, n / 2, n / 2, n - 1, n / 3}) {
            SCOPED_TRACE(page);
            const Page p = ReadPage(r.get(), page);
            EXPECT_EQ(MD5Hex(p.pixels), pages[page].pictureMd5);
            EXPECT_EQ(MD5Hex(p.palette), pages[page].paletteMd5);
        }
    }
}

// Readers share nothing: one thread for each sample, all reading at once, each page as
// expected.
TEST(CapiSamples, ReadersOnThreadsOfTheirOwn) {
    const auto& expected = ExpectedSamplePages();
    // Sized before a thread starts and not resized after, so each thread writes its own element
    // and no lock is needed.
    std::vector<std::string> failures(expected.size());
    std::vector<std::thread> threads;
    size_t slot = 0;
    for (const auto& [file, pages] : expected) {
        // The names bound by the loop are copied in, as a structured binding cannot portably be
        // captured by reference, and slot is copied because the loop goes on to change it. The
        // rest, failures among it, is captured by reference and must outlive the threads, which
        // the join below ensures.
        threads.emplace_back([&, file = file, pages = pages, slot] {
            const Bytes bytes = ReadFileBytes(SamplePath(file));
            flic_reader* r = nullptr;
            if (flic_open_memory(bytes.data(), bytes.size(), &r) != FLIC_OK) {
                failures[slot] = file + ": open";
                return;
            }
            flic_info info{};
            flic_get_info(r, &info);
            Bytes pixels(size_t{info.width} * info.height), palette(FLIC_PALETTE_BYTES);
            // The second round makes the same reader go from its last page back to the first and
            // step through once more.
            for (uint32_t round = 0; round < 2; ++round) {
                for (uint32_t n = 0; n < pages.size(); ++n) {
                    if (flic_read_page(r, n, pixels.data(), info.width, pixels.size(),
                                       palette.data()) != FLIC_OK ||
                        MD5Hex(pixels) != pages[n].pictureMd5 ||
                        MD5Hex(palette) != pages[n].paletteMd5) {
                        // A later mismatch overwrites an earlier one, so the text names the last
                        // page that went wrong.
                        failures[slot] = file + ": page " + std::to_string(n);
                    }
                }
            }
            flic_close(r);
        });
        ++slot;
    }
    // All threads must be joined before the texts are read: that ends their writes, and a thread
    // object destroyed while joinable would terminate the program.
    for (std::thread& t : threads) t.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "");
}

// A wider stride leaves the bytes between rows alone; RGB and RGBA are the page through its
// palette.
TEST(CapiRead, StridesAndTrueColour) {
    Reader r = OpenFile(SamplePath("maxr_saveload.flc"));
    const flic_info info = Info(r.get());
    const Page page = ReadPage(r.get(), 7);
    const size_t stride = info.width + 5;
    Bytes padded(stride * info.height, 0xEE);
    Bytes palette(FLIC_PALETTE_BYTES);
    // The last row needs no gap after it. With 128 x 256 pixels and a stride of 133 the buffer has
    // 34048 bytes, and 34043 are enough: 255 x 133 + 128.
    ASSERT_EQ(flic_read_page(r.get(), 7, padded.data(), stride, padded.size() - 5, palette.data()),
              FLIC_OK);
    for (uint32_t y = 0; y < info.height; ++y) {
        EXPECT_EQ(0, std::memcmp(&padded[y * stride], &page.pixels[y * info.width], info.width));
        // The last row is left out, since the size passed in ends with its last pixel.
        if (y + 1 < info.height) {
            EXPECT_EQ(padded[y * stride + info.width], 0xEE);
        }
    }
    for (const flic_pixel_format format : {FLIC_PIXELS_RGB, FLIC_PIXELS_RGBA}) {
        // The value of the format constant is also its number of bytes a pixel, which the stride
        // and the offsets below rely on.
        const size_t channels = format;
        Bytes rgb(info.width * channels * info.height);
        ASSERT_EQ(
            flic_read_page_rgb(r.get(), 7, format, rgb.data(), info.width * channels, rgb.size()),
            FLIC_OK);
        for (size_t k = 0; k < page.pixels.size(); ++k) {
            // The palette has three bytes an entry, so index 10 finds its colour at bytes 30 to
            // 32.
            const uint8_t* want = &page.palette[3 * page.pixels[k]];
            ASSERT_EQ(0, std::memcmp(&rgb[k * channels], want, 3)) << k;
            if (channels == 4) {
                ASSERT_EQ(rgb[k * channels + 3], 255);
            }
        }
    }
}

// Pages shown from their start to the next page's keep the file's running time: FLC delays
// unchanged, FLI ticks of 1/70 s spread over whole milliseconds, no page ending a millisecond or
// more away from the file's own time.
TEST(CapiRead, PageStartsKeepTheRunningTime) {
    // The firstDelays are differences between page starts. At 5 ticks of 1/70 s a page lasts 71.43
    // ms, so the starts are 0, 71, 142, 214, 285, 357, 428 and 500, and the differences 71, 71,
    // 72, 71, 72, 71, 72.
    struct Case {
        const char* file;
        std::vector<uint32_t> firstDelays;
        uint64_t loopUs;  // the file's own time for all its pages
    };
    const Case cases[] = {
        {"pillow_2422.flc", {171, 171, 171}, 27 * 171000},
        {"pillow_a.fli", {71, 71, 72, 71, 72, 71, 72}, 384 * 5000000 / 70},
        {"animpro_ANN2.FLI", {71, 71, 72}, 19 * 5000000 / 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Reader r = OpenFile(SamplePath(c.file));
        const flic_info info = Info(r.get());
        uint64_t start = 0;
        ASSERT_EQ(flic_page_start_ms(r.get(), 0, &start), FLIC_OK);
        EXPECT_EQ(start, 0u);
        for (uint32_t page = 0; page < info.pages; ++page) {
            uint64_t end = 0;
            // Asking for page + 1 is valid on the last page too: the start one past it is the end
            // of the whole run.
            ASSERT_EQ(flic_page_start_ms(r.get(), page + 1, &end), FLIC_OK);
            if (page < c.firstDelays.size()) {
                EXPECT_EQ(end - start, c.firstDelays[page]) << page;
            }
            // Worked out afresh from the page number instead of summing rounded delays, so no
            // error can build up. The 64-bit factor keeps the product from wrapping.
            const uint64_t fileUs =
                (page + 1) * uint64_t{info.speed} * 1000000 / info.ticks_per_second;
            // A start is the file's time rounded down to a millisecond: it may be early by less
            // than 1000 us but not late. The second FLI page ends at 142857 us, which gives 142
            // ms.
            EXPECT_LE(end * 1000, fileUs) << page;
            EXPECT_LT(fileUs - end * 1000, 1000u) << page;
            start = end;
        }
        // After the loop, start holds the end of the last page. For pillow_a.fli that is 27428571
        // us, or 27428 ms.
        EXPECT_EQ(start, c.loopUs / 1000);
        EXPECT_EQ(flic_page_start_ms(r.get(), info.pages + 1, &start), FLIC_ERROR_INVALID_ARGUMENT);
    }
}

// Every page's delay by the rule every interface follows, from an FLC and an FLI sample whose
// speed is set to each row's; a delay past 32 bits in the unit asked for is refused.
TEST(CapiRead, DelaysFollowTheRuleTable) {
    const Bytes flc = ReadFileBytes(SamplePath("pillow_2422.flc"));
    const Bytes fli = ReadFileBytes(SamplePath("pillow_a.fli"));
    ASSERT_FALSE(DelayRuleRows().empty());
    for (const DelayRuleRow& row : DelayRuleRows()) {
        const bool isFli = row.type == FLIC_TYPE_FLI;
        SCOPED_TRACE((isFli ? "FLI speed " : "FLC speed ") + std::to_string(row.speed));
        const Bytes bytes = WithSpeed(isFli ? fli : flc, row.speed);
        Reader r = OpenMemory(bytes);
        const uint32_t pages = Info(r.get()).pages;
        // The speed stands once in the header and holds for the whole file, so the first and the
        // last page must give the same delay.
        for (uint32_t page : {0u, pages - 1}) {
            uint32_t us = 0, ms = 0;
            ASSERT_EQ(flic_page_delay_us(r.get(), page, &us), FLIC_OK);
            ASSERT_EQ(flic_page_delay_ms(r.get(), page, &ms), FLIC_OK);
            EXPECT_EQ(us, row.microseconds);
            EXPECT_EQ(ms, row.milliseconds);
        }
    }
    // The rows sit on both sides of 4294967295, the largest 32-bit value. An FLC speed is already
    // in milliseconds, so even UINT32_MAX fits as ms and overflows only as us. For an FLI,
    // 300647711 x 1000 / 70 is 4294967300, just too large in milliseconds as well.
    const struct {
        const Bytes& file;
        uint32_t speed;
        flic_result us, ms;
    } large[] = {
        {flc, 4294967, FLIC_OK, FLIC_OK},                // 4294967000 us
        {flc, 4294968, FLIC_ERROR_BAD_FORMAT, FLIC_OK},  // 4294968000 us
        {flc, UINT32_MAX, FLIC_ERROR_BAD_FORMAT, FLIC_OK},
        {fli, 300647710, FLIC_ERROR_BAD_FORMAT, FLIC_OK},  // 4294967285 ms
        {fli, 300647711, FLIC_ERROR_BAD_FORMAT, FLIC_ERROR_BAD_FORMAT},
    };
    for (const auto& c : large) {
        SCOPED_TRACE(c.speed);
        Reader r = OpenMemory(WithSpeed(c.file, c.speed));
        uint32_t us = 0, ms = 0;
        EXPECT_EQ(flic_page_delay_us(r.get(), 0, &us), c.us);
        EXPECT_EQ(flic_page_delay_ms(r.get(), 0, &ms), c.ms);
    }
}

TEST(CapiRead, InfoDelaysAndStamp) {
    struct Case {
        const char* file;
        uint32_t type, width, height, pages, ticks;
        bool stamp;
    };
    // The type comes from the header and not from the file's name: leather_example.flc is an FLI
    // inside, with 70 ticks a second.
    const Case cases[] = {
        {"pillow_2422.flc", FLIC_FORMAT_FLC, 320, 200, 27, 1000, true},
        {"pillow_a.fli", FLIC_FORMAT_FLI, 320, 200, 384, 70, false},
        {"maxr_saveload.flc", FLIC_FORMAT_FLC, 128, 256, 30, 1000, true},
        {"leather_example.flc", FLIC_FORMAT_FLI, 1, 2, 1, 70, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Reader r = OpenFile(SamplePath(c.file));
        const flic_info info = Info(r.get());
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.pages, c.pages);
        EXPECT_EQ(info.depth, 8u);
        EXPECT_EQ(info.ticks_per_second, c.ticks);
        EXPECT_EQ(info.has_stamp, c.stamp ? 1u : 0u);
        const Bytes bytes = ReadFileBytes(SamplePath(c.file));
        uint32_t speed = 0;
        // Takes the speed straight from its place in the header, so the reader's answer is
        // compared with the file itself. The four bytes are little-endian and are copied as they
        // are, which suits a little-endian host.
        std::memcpy(&speed, &bytes[16], 4);
        EXPECT_EQ(info.speed, speed);
        for (uint32_t page : {0u, c.pages - 1}) {
            uint32_t us = 0;
            ASSERT_EQ(flic_page_delay_us(r.get(), page, &us), FLIC_OK);
            // The division rounds down: an FLI speed of 5 gives 5000000 / 70 = 71428 us, an FLC
            // speed of 171 gives 171000 us.
            EXPECT_EQ(us, uint64_t{speed} * 1000000 / c.ticks);
        }
        uint32_t w = 0, h = 0;
        const flic_result sized = flic_stamp_size(r.get(), &w, &h);
        if (!c.stamp) {
            EXPECT_EQ(sized, FLIC_ERROR_NO_STAMP);
            continue;
        }
        ASSERT_EQ(sized, FLIC_OK);
        EXPECT_TRUE(w > 0 && w <= 320 && h > 0 && h <= 200) << w << "x" << h;
        Bytes stamp(size_t{w} * h), palette(FLIC_PALETTE_BYTES);
        ASSERT_EQ(flic_read_stamp(r.get(), stamp.data(), w, stamp.size(), palette.data()), FLIC_OK);
        // The stamp's pixels index a colour cube of six levels a channel, 6 x 6 x 6 = 216 entries,
        // so 215 is the highest index.
        for (uint8_t index : stamp) EXPECT_LT(index, 216);
        // Entry 215 of the six-level cube is white, the ones behind it black.
        EXPECT_EQ(palette[3 * 215], 213);
        EXPECT_EQ(palette[3 * 216], 0);
        // With the stride equal to the width all w * h bytes are needed, so one byte less must be
        // refused.
        EXPECT_EQ(flic_read_stamp(r.get(), stamp.data(), w, stamp.size() - 1, palette.data()),
                  FLIC_ERROR_BUFFER_TOO_SMALL);
    }
}

// What the damaged samples give, as flic check reports it.
TEST(CapiCheck, DamagedSamplesAreReported) {
    Reader tank = OpenFile(SamplePath("bad/maxr_tank_2008.flc"));
    size_t count = 0;
    uint32_t notes = 0;
    // A null list with room for none is the way to ask for the count alone; the list is then sized
    // from it.
    ASSERT_EQ(flic_check(tank.get(), nullptr, 0, &count, &notes), FLIC_OK);
    // More than one entry is needed for the call with room for one to be a list that is really too
    // short.
    ASSERT_GT(count, 1u);
    std::vector<flic_damage> damage(count + 3);
    size_t again = 0;
    // Room for one: the count is still the whole count.
    ASSERT_EQ(flic_check(tank.get(), damage.data(), 1, &again, &notes), FLIC_OK);
    EXPECT_EQ(again, count);
    ASSERT_EQ(flic_check(tank.get(), damage.data(), damage.size(), &again, &notes), FLIC_OK);
    for (size_t k = 0; k < count; ++k) {
        EXPECT_EQ(damage[k].kind, FLIC_DAMAGE_PAST_ROW);
        EXPECT_EQ(damage[k].chunk_type, 12u);  // DELTA_FLI
        EXPECT_GT(damage[k].count, 0u);
    }

    // A truncated frame: the record reaches past the end of the file.
    Reader crash = OpenFile(SamplePath("bad/pillow_crash-5762152299364352.fli"));
    // A failed open has already been reported by OpenFile; this only keeps the test from going on
    // with a null handle.
    if (crash) {
        ASSERT_EQ(flic_check(crash.get(), damage.data(), damage.size(), &count, &notes), FLIC_OK);
        ASSERT_GE(count, 1u);
        EXPECT_TRUE(damage[count - 1].kind == FLIC_DAMAGE_BAD_RECORD ||
                    damage[count - 1].kind == FLIC_DAMAGE_UNDECODABLE ||
                    damage[count - 1].kind == FLIC_DAMAGE_MISSING_RECORDS);
    }

    // Cut inside the padding of its last record, and no closing frame.
    Reader hopper = OpenFile(SamplePath("pillow_hopper.fli"));
    ASSERT_EQ(flic_check(hopper.get(), nullptr, 0, &count, &notes), FLIC_OK);
    EXPECT_EQ(count, 0u);
    // The notes are bits, and comparing the whole value also shows that no other note is set.
    EXPECT_EQ(notes, FLIC_NOTE_PADDING_CUT | FLIC_NOTE_NO_CLOSING_FRAME);
}

// Records behind the closing frame are no damage, but the check names each one, as the tool's
// check does: here two copies of the closing frame appended to a sample.
TEST(CapiCheck, RecordsAfterTheClosingFrameAreNamed) {
    Bytes bytes = ReadFileBytes(SamplePath("maxr_saveload.flc"));
    Reader plain = OpenMemory(bytes);
    size_t count = 0;
    uint32_t notes = 0;
    ASSERT_EQ(flic_check(plain.get(), nullptr, 0, &count, &notes), FLIC_OK);
    ASSERT_EQ(count, 0u);
    // The sample itself has no damage and no such note, so whatever the second check lists comes
    // from the appended records.
    EXPECT_EQ(notes & FLIC_NOTE_RECORDS_AFTER_CLOSING, 0u);
    // The closing frame is the last record: its size is in its header.
    const size_t length = bytes.size();
    size_t closing = 0;
    // Walks the records from the end of the 128-byte header. Each begins with its own size,
    // little-endian, and the next one starts that many bytes on. The record that reaches the end
    // of the file is the last.
    for (size_t at = 128; at + 16 <= length;) {
        // The top byte is widened to unsigned before the shift by 24, as 0x80 and above would not
        // fit a signed int.
        const uint32_t size =
            bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
        if (at + size >= length) {
            closing = at;
            break;
        }
        at += size;
    }
    // Zero stands for not found, which is unambiguous because no record can start inside the file
    // header.
    ASSERT_NE(closing, 0u);
    // A copy is taken first because a vector may not insert a range of its own elements: growing
    // it can move them while they are being read.
    const Bytes record(bytes.begin() + static_cast<std::ptrdiff_t>(closing), bytes.end());
    bytes.insert(bytes.end(), record.begin(), record.end());
    bytes.insert(bytes.end(), record.begin(), record.end());
    Reader r = OpenMemory(bytes);
    std::vector<flic_damage> damage(4);
    ASSERT_EQ(flic_check(r.get(), damage.data(), damage.size(), &count, &notes), FLIC_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(notes, FLIC_NOTE_RECORDS_AFTER_CLOSING);
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(damage[k].kind, FLIC_DAMAGE_AFTER_CLOSING);
        // For this kind of damage the frame number counts the surplus records from 0 and is not a
        // page of the file.
        EXPECT_EQ(damage[k].frame, k);
        // The first surplus record starts where the sample used to end, the second one record
        // further on.
        EXPECT_EQ(damage[k].offset, length + k * record.size());
        EXPECT_EQ(damage[k].count, record.size());
    }
}

// The check decodes on the reader's own canvas: the pages read after it, stepping on from the
// page read before it or going back, are still right.
TEST(CapiCheck, PagesReadAroundACheckAreRight) {
    const auto& pages = ExpectedSamplePages().at("maxr_saveload.flc");
    Reader r = OpenFile(SamplePath("maxr_saveload.flc"));
    size_t count = 0;
    // Page 6 follows 5 as a step forward, 2 goes back, and 29 is the last of the 30 pages. A check
    // runs before each, so every read starts from a canvas that the check has used.
    for (const uint32_t page : {5u, 6u, 2u, 29u}) {
        ASSERT_EQ(flic_check(r.get(), nullptr, 0, &count, nullptr), FLIC_OK);
        const Page got = ReadPage(r.get(), page);
        EXPECT_EQ(MD5Hex(got.pixels), pages[page].pictureMd5) << "page " << page;
        EXPECT_EQ(MD5Hex(got.palette), pages[page].paletteMd5) << "page " << page;
    }
}

// A file cut short: pages up to the cut read, the missing ones fail, and the check names them.
TEST(CapiCheck, TruncatedFile) {
    Bytes bytes = ReadFileBytes(SamplePath("maxr_saveload.flc"));
    bytes.resize(bytes.size() / 2);
    Reader r = OpenMemory(bytes);
    ASSERT_TRUE(r);
    std::vector<flic_damage> damage(4);
    size_t count = 0;
    ASSERT_EQ(flic_check(r.get(), damage.data(), damage.size(), &count, nullptr), FLIC_OK);
    // One entry stands for the whole cut: the walk reports the first broken record and does not
    // add one for each page missing behind it.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(damage[0].kind, FLIC_DAMAGE_BAD_RECORD);
    EXPECT_EQ(damage[0].code, FLIC_ERROR_BAD_FORMAT);
    const uint32_t cut = damage[0].frame;
    // The frame number is unsigned, so cut - 1 below would wrap round if the very first record
    // were the broken one.
    EXPECT_GT(cut, 0u);
    // Puts the reader on the last whole page, so that the failing read after it is a single step
    // forward.
    ReadPage(r.get(), cut - 1);
    const flic_info info = Info(r.get());
    Bytes pixels(size_t{info.width} * info.height), palette(FLIC_PALETTE_BYTES);
    EXPECT_EQ(
        flic_read_page(r.get(), cut, pixels.data(), info.width, pixels.size(), palette.data()),
        FLIC_ERROR_BAD_FORMAT);
    // A failed page is not built on: the page before reads again as it was.
    const Page before = ReadPage(r.get(), cut - 1);
    EXPECT_EQ(MD5Hex(before.pixels),
              ExpectedSamplePages().at("maxr_saveload.flc")[cut - 1].pictureMd5);
}

// Every function refuses null handles and buffers, short buffers and pages past the last.
TEST(CapiRefusals, EveryFunction) {
    Reader r = OpenFile(SamplePath("pillow_2422.flc"));
    // A plain pointer for the table below; r still owns the reader and closes it at the end.
    flic_reader* live = r.get();
    flic_reader* none = nullptr;
    Bytes pixels(320 * 200), palette(FLIC_PALETTE_BYTES), rgb(320 * 200 * 4);
    flic_info info{};
    uint32_t u = 0, v = 0;
    uint64_t u64 = 0;
    size_t count = 0;
    flic_damage damage{};
    const Bytes bytes = ReadFileBytes(SamplePath("pillow_2422.flc"));
    struct Case {
        const char* what;
        flic_result got, want;
    };
    // The calls run while this table is being filled, from top to bottom, and the loop only
    // compares results. The sample has 27 pages, so 27 is the first bad page for a delay, but 28
    // for a start, as 27 is the end of the run. A stride of 960 is 320 x 3, enough for RGB and
    // short of the 1280 that RGBA needs. The huge stride times the rows overflows size_t and must
    // be refused, not wrapped to a small size.
    const Case cases[] = {
        {"open_file null path", flic_open_file(nullptr, &none), FLIC_ERROR_NULL_ARGUMENT},
        {"open_file null out", flic_open_file("x.flc", nullptr), FLIC_ERROR_NULL_ARGUMENT},
        {"open_file missing", flic_open_file("/nonexistent/x.flc", &none), FLIC_ERROR_OPEN_FAILED},
        {"open_file folder", flic_open_file("/", &none), FLIC_ERROR_OPEN_FAILED},
        {"open_memory null data", flic_open_memory(nullptr, 10, &none), FLIC_ERROR_NULL_ARGUMENT},
        {"open_memory null out", flic_open_memory(bytes.data(), bytes.size(), nullptr),
         FLIC_ERROR_NULL_ARGUMENT},
        {"open_memory short", flic_open_memory(bytes.data(), 100, &none), FLIC_ERROR_READ_FAILED},
        {"open_memory not flic", flic_open_memory(pixels.data(), 1000, &none),
         FLIC_ERROR_BAD_FORMAT},
        {"close null", flic_close(nullptr), FLIC_ERROR_NULL_ARGUMENT},
        {"get_info null", flic_get_info(nullptr, &info), FLIC_ERROR_NULL_ARGUMENT},
        {"get_info null out", flic_get_info(live, nullptr), FLIC_ERROR_NULL_ARGUMENT},
        {"delay null", flic_page_delay_us(nullptr, 0, &u), FLIC_ERROR_NULL_ARGUMENT},
        {"delay null out", flic_page_delay_us(live, 0, nullptr), FLIC_ERROR_NULL_ARGUMENT},
        {"delay past", flic_page_delay_us(live, 27, &u), FLIC_ERROR_INVALID_ARGUMENT},
        {"delay ms null", flic_page_delay_ms(nullptr, 0, &u), FLIC_ERROR_NULL_ARGUMENT},
        {"delay ms null out", flic_page_delay_ms(live, 0, nullptr), FLIC_ERROR_NULL_ARGUMENT},
        {"delay ms past", flic_page_delay_ms(live, 27, &u), FLIC_ERROR_INVALID_ARGUMENT},
        {"start null", flic_page_start_ms(nullptr, 0, &u64), FLIC_ERROR_NULL_ARGUMENT},
        {"start null out", flic_page_start_ms(live, 0, nullptr), FLIC_ERROR_NULL_ARGUMENT},
        {"start past", flic_page_start_ms(live, 28, &u64), FLIC_ERROR_INVALID_ARGUMENT},
        {"page null", flic_read_page(nullptr, 0, pixels.data(), 320, pixels.size(), palette.data()),
         FLIC_ERROR_NULL_ARGUMENT},
        {"page null pixels", flic_read_page(live, 0, nullptr, 320, pixels.size(), palette.data()),
         FLIC_ERROR_NULL_ARGUMENT},
        {"page null palette", flic_read_page(live, 0, pixels.data(), 320, pixels.size(), nullptr),
         FLIC_ERROR_NULL_ARGUMENT},
        {"page short stride",
         flic_read_page(live, 0, pixels.data(), 319, pixels.size(), palette.data()),
         FLIC_ERROR_BUFFER_TOO_SMALL},
        {"page short buffer",
         flic_read_page(live, 0, pixels.data(), 320, pixels.size() - 1, palette.data()),
         FLIC_ERROR_BUFFER_TOO_SMALL},
        {"page huge stride",
         flic_read_page(live, 0, pixels.data(), SIZE_MAX / 2, SIZE_MAX, palette.data()),
         FLIC_ERROR_BUFFER_TOO_SMALL},
        {"page past", flic_read_page(live, 27, pixels.data(), 320, pixels.size(), palette.data()),
         FLIC_ERROR_INVALID_ARGUMENT},
        {"rgb null", flic_read_page_rgb(nullptr, 0, FLIC_PIXELS_RGB, rgb.data(), 960, rgb.size()),
         FLIC_ERROR_NULL_ARGUMENT},
        {"rgb null pixels", flic_read_page_rgb(live, 0, FLIC_PIXELS_RGB, nullptr, 960, rgb.size()),
         FLIC_ERROR_NULL_ARGUMENT},
        {"rgb format",
         flic_read_page_rgb(live, 0, flic_pixel_format(2), rgb.data(), 960, rgb.size()),
         FLIC_ERROR_INVALID_ARGUMENT},
        {"rgba short stride",
         flic_read_page_rgb(live, 0, FLIC_PIXELS_RGBA, rgb.data(), 960, rgb.size()),
         FLIC_ERROR_BUFFER_TOO_SMALL},
        {"rgb past", flic_read_page_rgb(live, 99, FLIC_PIXELS_RGB, rgb.data(), 960, rgb.size()),
         FLIC_ERROR_INVALID_ARGUMENT},
        {"stamp_size null", flic_stamp_size(nullptr, &u, &v), FLIC_ERROR_NULL_ARGUMENT},
        {"stamp_size null out", flic_stamp_size(live, &u, nullptr), FLIC_ERROR_NULL_ARGUMENT},
        {"stamp null", flic_read_stamp(nullptr, pixels.data(), 100, pixels.size(), palette.data()),
         FLIC_ERROR_NULL_ARGUMENT},
        {"stamp null pixels", flic_read_stamp(live, nullptr, 100, 6300, palette.data()),
         FLIC_ERROR_NULL_ARGUMENT},
        {"stamp null palette", flic_read_stamp(live, pixels.data(), 100, 6300, nullptr),
         FLIC_ERROR_NULL_ARGUMENT},
        {"stamp short stride", flic_read_stamp(live, pixels.data(), 99, 6300, palette.data()),
         FLIC_ERROR_BUFFER_TOO_SMALL},
        {"check null", flic_check(nullptr, nullptr, 0, &count, nullptr), FLIC_ERROR_NULL_ARGUMENT},
        {"check null count", flic_check(live, &damage, 1, nullptr, nullptr),
         FLIC_ERROR_NULL_ARGUMENT},
        {"check null list", flic_check(live, nullptr, 1, &count, nullptr),
         FLIC_ERROR_NULL_ARGUMENT},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // Every open above that was given this handle has failed, and none may have left a reader in
    // it.
    EXPECT_EQ(none, nullptr);
    // The reader still works after all of that.
    const Page page = ReadPage(live, 4);
    EXPECT_EQ(MD5Hex(page.pixels), ExpectedSamplePages().at("pillow_2422.flc")[4].pictureMd5);
}

// The header check of the module: an FLI picture larger than 320 x 200, more than 4000 frames,
// an FLC of a depth neither 8 bits nor deep colour, a picture over the budget and an unknown
// type are refused before any frame is read, and flic_describe_header names the value and the
// limit.
TEST(CapiRefusals, HeaderLimits) {
    const Bytes sample = ReadFileBytes(SamplePath("pillow_2422.flc"));
    // Each case writes a 16-bit value at byte offset at of a good header: 4 is the type, 6 the
    // frames, 8 the width, 10 the height and 12 the depth.
    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
        const char* says;
    };
    const Case cases[] = {
        {"type", 4, 0x1234, "wrong magic 0x1234 (not a FLIC file)"},
        {"frames", 6, 4001, "4001 frames (more than 4000)"},
        {"FLC depth", 12, 12,
         "depth of 12 bits (an FLC file has 8, or 15, 16 or 24 in deep colour)"},
        {"FLI width", 8, 321, "FLI picture of 321 x 200 (at most 320 x 200)"},
        {"FLI height", 10, 201, "FLI picture of 320 x 201 (at most 320 x 200)"},
        {"budget", 8, 65535, "picture of 65535 x 65535 (more than 268435456 pixels)"},
    };
    for (const Case& c : cases) {
        Bytes bytes = sample;
        // Byte 4 is the low byte of the type: 0x12 makes 0xAF12, an FLC, and 0x11 makes 0xAF11, an
        // FLI, to which the limit of 320 x 200 applies.
        if (c.at == 8 || c.at == 10) bytes[4] = 0x11;  // an FLI file
        std::memcpy(&bytes[c.at], &c.value, 2);
        // This case also has offset 8, so the line above has made it an FLI. The type is set back,
        // or the FLI limit would apply. Both sides must be large, too: 65535 x 200 is only
        // 13107000 pixels, well under the budget.
        if (std::string(c.what) == "budget") {
            bytes[4] = 0x12;
            std::memcpy(&bytes[10], &c.value, 2);
        }
        flic_reader* r = nullptr;
        EXPECT_EQ(flic_open_memory(bytes.data(), bytes.size(), &r), FLIC_ERROR_BAD_FORMAT)
            << c.what;
        EXPECT_EQ(r, nullptr);
        char text[FLIC_HEADER_TEXT_BYTES];
        // The call succeeds for a header that is refused; the verdict is in the text, which is
        // empty when the header passes.
        ASSERT_EQ(flic_describe_header(bytes.data(), 128, text, sizeof(text)), FLIC_OK);
        EXPECT_STREQ(text, c.says) << c.what;
    }

    char text[FLIC_HEADER_TEXT_BYTES] = "x";
    EXPECT_EQ(flic_describe_header(sample.data(), sample.size(), text, sizeof(text)), FLIC_OK);
    EXPECT_STREQ(text, "") << "a header that passes";
    EXPECT_EQ(flic_describe_header(sample.data(), 40, text, sizeof(text)), FLIC_OK);
    EXPECT_STREQ(text, "shorter than the 128-byte header (40 bytes)");
    // Null is accepted together with a size of 0, as there is nothing to read; with a size of 128
    // it is refused.
    EXPECT_EQ(flic_describe_header(nullptr, 0, text, sizeof(text)), FLIC_OK);
    EXPECT_STREQ(text, "shorter than the 128-byte header (0 bytes)");
    EXPECT_EQ(flic_describe_header(nullptr, 128, text, sizeof(text)), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_describe_header(sample.data(), 128, nullptr, 96), FLIC_ERROR_NULL_ARGUMENT);
    // The text for this header would be empty, yet 95 bytes are refused: the room is held to a
    // fixed minimum, not to the length of the message.
    EXPECT_EQ(flic_describe_header(sample.data(), 128, text, 95), FLIC_ERROR_BUFFER_TOO_SMALL);
}

TEST(CapiResults, EveryCodeHasItsOwnMessage) {
    std::map<std::string, int> seen;
    // Counts up from the lowest code to FLIC_OK, so it relies on the codes being consecutive
    // numbers. A new code below FLIC_ERROR_NOT_PALETTISED is only covered once the loop starts
    // from it.
    for (int code = FLIC_ERROR_NOT_PALETTISED; code <= FLIC_OK; ++code) {
        const char* message = flic_result_message(static_cast<flic_result>(code));
        ASSERT_NE(message, nullptr);
        // The map's emplace reports false when the text is already a key, which is how two codes
        // sharing one message are caught.
        EXPECT_TRUE(seen.emplace(message, code).second) << code << ": " << message;
    }
    EXPECT_STREQ(flic_result_message(static_cast<flic_result>(-1000)), "unknown error");
}

}  // namespace
}  // namespace flictest
