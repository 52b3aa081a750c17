// The Qt image plugin through Qt's own readers, on the build tree's plugins (QT_PLUGIN_PATH)
// without a display (Qt's offscreen platform): every page of every real sample through
// QImageReader, with its own colours and delay, against libflic's pages; any page in any order;
// QMovie playing a file round its loop; refusals; QImageWriter writing a page.
#include <flic/flic.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMovie>
#include <QTimer>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace flictest {
namespace {

struct Reader {
    flic_reader* reader = nullptr;
    flic_info info{};
    explicit Reader(const std::string& path) {
        EXPECT_EQ(flic_open_file(path.c_str(), &reader), FLIC_OK) << path;
        if (reader != nullptr) flic_get_info(reader, &info);
    }
    ~Reader() {
        if (reader != nullptr) flic_close(reader);
    }
    // A page is shown from its start to the next page's, so that a loop never drifts.
    uint32_t DelayMs(uint32_t page) const {
        uint64_t start = 0;
        uint64_t end = 0;
        EXPECT_EQ(flic_page_start_ms(reader, page, &start), FLIC_OK);
        EXPECT_EQ(flic_page_start_ms(reader, page + 1, &end), FLIC_OK);
        return static_cast<uint32_t>(end - start);
    }
};

// Expects `image` to be page `page` as libflic reads it: its indices and its 256 colours.
void ExpectPage(const QImage& image, Reader& flic, uint32_t page) {
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    ASSERT_EQ(image.width(), int(flic.info.width));
    ASSERT_EQ(image.height(), int(flic.info.height));
    Bytes indices(size_t{flic.info.width} * flic.info.height), palette(FLIC_PALETTE_BYTES);
    ASSERT_EQ(flic_read_page(flic.reader, page, indices.data(), flic.info.width, indices.size(),
                             palette.data()),
              FLIC_OK);
    const QList<QRgb> colours = image.colorTable();
    ASSERT_EQ(colours.size(), 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(colours[i], qRgb(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2])) << i;
    }
    for (int y = 0; y < image.height(); ++y) {
        ASSERT_EQ(0, std::memcmp(image.constScanLine(y), &indices[size_t(y) * flic.info.width],
                                 flic.info.width))
            << "row " << y;
    }
}

// The same in colours: a movie's frames come as pixmaps, whatever the page's indices were.
void ExpectRgbPage(const QImage& image, Reader& flic, uint32_t page) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(rgb.size(), QSize(int(flic.info.width), int(flic.info.height)));
    const size_t rowBytes = size_t{flic.info.width} * 3;
    Bytes want(rowBytes * flic.info.height);
    ASSERT_EQ(
        flic_read_page_rgb(flic.reader, page, FLIC_PIXELS_RGB, want.data(), rowBytes, want.size()),
        FLIC_OK);
    for (int y = 0; y < rgb.height(); ++y) {
        ASSERT_EQ(0, std::memcmp(rgb.constScanLine(y), &want[size_t(y) * rowBytes], rowBytes))
            << "row " << y;
    }
}

TEST(QtPlugin, ReadsEveryPageOfEverySample) {
    ASSERT_FALSE(ExpectedSamplePages().empty());
    for (const auto& [file, pages] : ExpectedSamplePages()) {
        SCOPED_TRACE(file);
        const std::string path = SamplePath(file);
        Reader flic(path);
        QImageReader reader(QString::fromStdString(path));
        ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
        EXPECT_EQ(reader.size(), QSize(int(flic.info.width), int(flic.info.height)));
        EXPECT_EQ(reader.imageFormat(), QImage::Format_Indexed8);
        EXPECT_EQ(reader.imageCount(), int(pages.size()));
        EXPECT_EQ(reader.supportsAnimation(), pages.size() > 1);
        EXPECT_EQ(reader.loopCount(), pages.size() > 1 ? -1 : 0);
        for (uint32_t page = 0; page < pages.size(); ++page) {
            SCOPED_TRACE(page);
            ASSERT_TRUE(reader.canRead());
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
            ExpectPage(image, flic, page);
            EXPECT_EQ(reader.currentImageNumber(), int(page));
            EXPECT_EQ(reader.nextImageDelay(), int(flic.DelayMs(page)));
        }
        EXPECT_FALSE(reader.canRead());
        EXPECT_TRUE(reader.read().isNull());
    }
}

// Pages in any order, from a file and from bytes whose format is known only by their content.
TEST(QtPlugin, JumpsToAnyPage) {
    const std::string path = SamplePath("pillow_a.fli");
    Reader flic(path);
    QByteArray bytes;
    {
        const Bytes file = ReadFileBytes(path);
        bytes = QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    }
    QBuffer buffer(&bytes);
    QImageReader fromFile(QString::fromStdString(path));
    QImageReader fromBytes(&buffer);
    EXPECT_EQ(fromBytes.format(), QByteArray("fli"));
    for (QImageReader* reader : {&fromFile, &fromBytes}) {
        for (int page : {383, 0, 200, 199, 5, 383, 1}) {
            SCOPED_TRACE(page);
            ASSERT_TRUE(reader->jumpToImage(page));
            EXPECT_EQ(reader->currentImageNumber(), page);
            ExpectPage(reader->read(), flic, uint32_t(page));
        }
        EXPECT_FALSE(reader->jumpToImage(384));
        EXPECT_FALSE(reader->jumpToImage(-1));
        ASSERT_TRUE(reader->jumpToImage(10));
        ASSERT_TRUE(reader->jumpToNextImage());
        ExpectPage(reader->read(), flic, 11);
    }
}

// QMovie plays a file as a viewer shows it: page after page, each for its delay (QMovie takes
// the time it spent reading off it), then round the loop to page 1 again.
TEST(QtPlugin, MoviePlaysRoundTheLoop) {
    const std::string path = SamplePath("maxr_saveload.flc");
    Reader flic(path);
    QMovie movie(QString::fromStdString(path));
    ASSERT_TRUE(movie.isValid());
    EXPECT_EQ(movie.frameCount(), int(flic.info.pages));
    EXPECT_EQ(movie.loopCount(), -1);
    for (uint32_t step = 0; step <= flic.info.pages; ++step) {
        SCOPED_TRACE(step);
        const uint32_t page = step % flic.info.pages;
        ASSERT_TRUE(movie.jumpToNextFrame());
        EXPECT_EQ(movie.currentFrameNumber(), int(page));
        ExpectRgbPage(movie.currentImage(), flic, page);
        EXPECT_LE(movie.nextFrameDelay(), int(flic.DelayMs(page)));
    }

    // Played on its timer, four times as fast, through a loop and into the next.
    QMovie playing(QString::fromStdString(path));
    playing.setSpeed(400);
    std::vector<int> frames;
    QEventLoop loop;
    QObject::connect(&playing, &QMovie::frameChanged, [&](int frame) {
        frames.push_back(frame);
        if (frames.size() == flic.info.pages + 2) loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    playing.start();
    loop.exec();
    playing.stop();
    ASSERT_EQ(frames.size(), flic.info.pages + 2);
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], int(i % flic.info.pages));
}

// A one-page FLC of `width` x `height` pixels, all index 1, written by libflic.
Bytes OnePageFlc(uint32_t width, uint32_t height) {
    Bytes file;
    const flic_write_callback store = [](void* user, uint64_t offset, const void* bytes,
                                         size_t count) {
        Bytes& out = *static_cast<Bytes*>(user);
        if (out.size() < offset + count) out.resize(offset + count);
        std::memcpy(&out[offset], bytes, count);
        return 0;
    };
    const flic_write_options options{FLIC_FORMAT_FLC, width, height, 70, 0};
    flic_writer* writer = nullptr;
    EXPECT_EQ(flic_writer_open_callback(store, &file, &options, &writer), FLIC_OK);
    const Bytes pixels(size_t{width} * height, 1), palette(FLIC_PALETTE_BYTES, 0x80);
    EXPECT_EQ(flic_writer_add_page(writer, pixels.data(), width, pixels.size(), palette.data()),
              FLIC_OK);
    EXPECT_EQ(flic_writer_finish(writer), FLIC_OK);
    flic_writer_close(writer);
    return file;
}

// Pages are allocated within QImageReader's allocation limit, as Qt's own formats are.
TEST(QtPlugin, KeepsToTheAllocationLimit) {
    const Bytes file = OnePageFlc(1200, 1000);  // 1.2 MB of indices
    QByteArray bytes(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    for (int limitMb : {1, 8}) {
        SCOPED_TRACE(limitMb);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "flc");
        reader.setAllocationLimit(limitMb);
        EXPECT_EQ(reader.size(), QSize(1200, 1000));
        const QImage image = reader.read();
        EXPECT_EQ(image.isNull(), limitMb == 1);
        if (!image.isNull()) {
            EXPECT_EQ(image.pixelIndex(1199, 999), 1);
        }
    }
}

// The file libflic reads from `bytes`: its type, and page 0's indices and colours.
struct WrittenFile {
    flic_info info{};
    Bytes indices, palette;
};
WrittenFile ReadBack(const QByteArray& bytes) {
    WrittenFile file;
    flic_reader* reader = nullptr;
    EXPECT_EQ(flic_open_memory(bytes.constData(), size_t(bytes.size()), &reader), FLIC_OK);
    if (reader == nullptr) return file;
    flic_get_info(reader, &file.info);
    file.indices.resize(size_t{file.info.width} * file.info.height);
    file.palette.resize(FLIC_PALETTE_BYTES);
    EXPECT_EQ(flic_read_page(reader, 0, file.indices.data(), file.info.width, file.indices.size(),
                             file.palette.data()),
              FLIC_OK);
    flic_close(reader);
    return file;
}

// QImageWriter writes a picture as a one-page file: an 8-bit picture keeps its indices and
// colours (the rest of the 256 black), others keep their few colours, transparency becomes the
// colour over black, "fli" writes FLI and keeps its limits.
TEST(QtPlugin, WritesAPictureAsOnePage) {
    EXPECT_TRUE(QImageWriter::supportedImageFormats().contains("flc"));

    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) indexed.setPixel(x, y, uint((x + y) % 3));
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "flc");
        ASSERT_TRUE(writer.write(indexed)) << writer.errorString().toStdString();
    }
    WrittenFile file = ReadBack(bytes);
    EXPECT_EQ(file.info.type, uint32_t(FLIC_FORMAT_FLC));
    EXPECT_EQ(file.info.pages, 1u);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(file.indices[size_t(y) * 5 + x], (x + y) % 3);
    }
    Bytes palette(FLIC_PALETTE_BYTES, 0);
    const uint8_t colours[] = {10, 20, 30, 200, 100, 0, 255, 255, 255};
    std::memcpy(palette.data(), colours, sizeof(colours));
    EXPECT_EQ(file.palette, palette);

    // 33 x 7 in three colours, the middle row half transparent red.
    QImage rgba(33, 7, QImage::Format_ARGB32);
    rgba.fill(qRgb(0, 128, 255));
    for (int x = 0; x < 33; x += 2) rgba.setPixel(x, 1, qRgb(255, 255, 0));
    for (int x = 0; x < 33; ++x) rgba.setPixel(x, 3, qRgba(255, 0, 0, 128));
    for (const char* format : {"flc", "fli"}) {
        SCOPED_TRACE(format);
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        ASSERT_TRUE(writer.write(rgba)) << writer.errorString().toStdString();
        buffer.close();
        file = ReadBack(bytes);
        EXPECT_EQ(file.info.type,
                  uint32_t(format == std::string("fli") ? FLIC_FORMAT_FLI : FLIC_FORMAT_FLC));
        // FLI colours keep their top six bits.
        const uint8_t mask = format == std::string("fli") ? 0xFC : 0xFF;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 33; ++x) {
                const QRgb want = y == 3 ? qRgb(128, 0, 0) : rgba.pixel(x, y);
                const uint8_t* got = &file.palette[3 * file.indices[size_t(y) * 33 + x]];
                ASSERT_EQ(got[0], qRed(want) & mask) << x << "," << y;
                ASSERT_EQ(got[1], qGreen(want) & mask) << x << "," << y;
                ASSERT_EQ(got[2], qBlue(want) & mask) << x << "," << y;
            }
        }
    }

    // Beyond FLI's 320 x 200: refused, nothing written.
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "fli");
    EXPECT_FALSE(writer.write(QImage(321, 10, QImage::Format_Indexed8)));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(QtPlugin, RefusedFilesGiveNoPicture) {
    const Bytes sample = ReadFileBytes(SamplePath("pillow_2422.flc"));
    const Bytes oversized = ReadFileBytes(SamplePath("bad/pillow_timeout-9139147c.fli"));
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"header only", Bytes(sample.begin(), sample.begin() + 100)},
        {"oversized", oversized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(reinterpret_cast<const char*>(c.bytes.data()), qsizetype(c.bytes.size()));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "flc");
        EXPECT_TRUE(reader.read().isNull());
        EXPECT_EQ(reader.imageCount(), 0);
    }
}

// Files as collections hold them are read as far as they can be: a file cut short gives its
// whole pages, and a chunk of a type no decoder knows is passed over.
TEST(QtPlugin, DamagedFilesGiveThePagesThatCanBeRead) {
    const Bytes sample = ReadFileBytes(SamplePath("pillow_2422.flc"));
    Bytes unknownChunk = sample;
    // The type of the first frame's first chunk, after the prefix record: an unknown 99.
    const uint32_t first = unknownChunk[80] | unknownChunk[81] << 8 | unknownChunk[82] << 16 |
                           static_cast<uint32_t>(unknownChunk[83]) << 24;
    unknownChunk[first + 16 + 4] = 99;
    unknownChunk[first + 16 + 5] = 0;
    struct Case {
        const char* name;
        Bytes bytes;
        int pages;
    };
    const Case cases[] = {
        {"cut at 10000 bytes", Bytes(sample.begin(), sample.begin() + 10000), 9},
        {"a chunk of type 99", unknownChunk, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(reinterpret_cast<const char*>(c.bytes.data()), qsizetype(c.bytes.size()));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "flc");
        EXPECT_EQ(reader.imageCount(), c.pages);
        int read = 0;
        while (!reader.read().isNull()) ++read;
        EXPECT_EQ(read, c.pages);
    }
}

}  // namespace
}  // namespace flictest

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no application (and no platform to make one on).
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // No display: Qt's offscreen platform, unless the caller names another.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
