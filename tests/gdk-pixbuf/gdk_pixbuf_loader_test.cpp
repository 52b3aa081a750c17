// The gdk-pixbuf loader through gdk-pixbuf's public API, on the loaders cache made for the
// build tree (GDK_PIXBUF_MODULE_FILE): every page of every real sample as an animation frame,
// pixel for pixel and delay for delay against libflic's pages; the single pixbuf; incremental
// loading; file info; errors in libflic's words; the thumbnailer.
#include <flic/flic.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/test_support.h"

namespace flictest {
namespace {

template <typename T>
struct Unref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref<T>>;

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

// Page `page` of `path` in RGB, as libflic reads it.
Bytes LibflicRgb(flic_reader* reader, const flic_info& info, uint32_t page) {
    Bytes rgb(size_t{info.width} * info.height * 3);
    EXPECT_EQ(
        flic_read_page_rgb(reader, page, FLIC_PIXELS_RGB, rgb.data(), info.width * 3, rgb.size()),
        FLIC_OK);
    return rgb;
}

// The pixbuf's red, green and blue, rows back to back.
Bytes PixbufRgb(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    Bytes rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const guint8* pixel = pixels + size_t(y) * stride + size_t(x) * channels;
            rgb.insert(rgb.end(), pixel, pixel + 3);
        }
    }
    return rgb;
}

std::string FormatName(GdkPixbufFormat* format) {
    gchar* name = gdk_pixbuf_format_get_name(format);
    std::string copy = name != nullptr ? name : "";
    g_free(name);
    return copy;
}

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
};

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GTimeVal At(gint64 us) {
    GTimeVal t;
    t.tv_sec = static_cast<glong>(us / G_USEC_PER_SEC);
    t.tv_usec = static_cast<glong>(us % G_USEC_PER_SEC);
    return t;
}

// Plays `animation` as a viewer does, waiting each frame's delay, through every page and on
// into the next loop, and compares each frame with libflic's page and delay.
void ExpectPlaysAsLibflic(GdkPixbufAnimation* animation, const std::string& path) {
    Reader flic(path);
    ASSERT_NE(flic.reader, nullptr);
    EXPECT_EQ(gdk_pixbuf_animation_get_width(animation), int(flic.info.width));
    EXPECT_EQ(gdk_pixbuf_animation_get_height(animation), int(flic.info.height));
    EXPECT_EQ(gdk_pixbuf_animation_is_static_image(animation), flic.info.pages == 1);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(gdk_pixbuf_animation_get_static_image(animation)));
    EXPECT_EQ(PixbufRgb(gdk_pixbuf_animation_get_static_image(animation)),
              LibflicRgb(flic.reader, flic.info, 0));
    gint64 now = gint64{1700000000} * G_USEC_PER_SEC;
    GTimeVal start = At(now);
    Ref<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation, &start));
    for (uint32_t page = 0; page <= flic.info.pages; ++page) {
        SCOPED_TRACE(page);
        const uint32_t shown = page % flic.info.pages;  // the loop's first page again
        ASSERT_EQ(PixbufRgb(gdk_pixbuf_animation_iter_get_pixbuf(iter.get())),
                  LibflicRgb(flic.reader, flic.info, shown));
        EXPECT_FALSE(gdk_pixbuf_animation_iter_on_currently_loading_frame(iter.get()));
        const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter.get());
        if (flic.info.pages == 1) {
            EXPECT_EQ(delay, -1);  // shown for ever
            break;
        }
        // Each page for the time between its start and the next's, so that a loop never drifts.
        uint64_t start = 0;
        uint64_t end = 0;
        ASSERT_EQ(flic_page_start_ms(flic.reader, shown, &start), FLIC_OK);
        ASSERT_EQ(flic_page_start_ms(flic.reader, shown + 1, &end), FLIC_OK);
        ASSERT_EQ(delay, int(end - start));
        // Halfway through the frame nothing changes and the wait left is shorter.
        GTimeVal halfway = At(now + delay * 500);
        EXPECT_FALSE(gdk_pixbuf_animation_iter_advance(iter.get(), &halfway));
        EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), delay - delay / 2);
        now += gint64{delay} * 1000;
        GTimeVal next = At(now);
        EXPECT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &next));
    }
}
G_GNUC_END_IGNORE_DEPRECATIONS

TEST(GdkPixbufLoader, EverySamplePlaysPageForPage) {
    ASSERT_NE(std::getenv("GDK_PIXBUF_MODULE_FILE"), nullptr);
    ASSERT_FALSE(ExpectedSamplePages().empty());
    for (const auto& [file, pages] : ExpectedSamplePages()) {
        SCOPED_TRACE(file);
        GError* error = nullptr;
        Ref<GdkPixbufAnimation> animation(
            gdk_pixbuf_animation_new_from_file(SamplePath(file).c_str(), &error));
        ASSERT_TRUE(animation) << (error != nullptr ? error->message : "");
        ExpectPlaysAsLibflic(animation.get(), SamplePath(file));
    }
}

// The same animation from a GdkPixbufLoader fed a few bytes at a time, found by its content
// (through the build tree's MIME entry, XDG_DATA_DIRS), by its MIME type and by its name; and
// page 1 for programs that ask for one picture.
TEST(GdkPixbufLoader, IncrementalLoadAndSinglePicture) {
    for (const char* file : {"pillow_2422.flc", "animpro_ANN2.FLI", "leather_example.flc"}) {
        SCOPED_TRACE(file);
        const std::string path = SamplePath(file);
        const Bytes bytes = ReadFileBytes(path);
        GError* error = nullptr;
        Ref<GdkPixbufLoader> loaders[] = {
            Ref<GdkPixbufLoader>(gdk_pixbuf_loader_new()),
            Ref<GdkPixbufLoader>(gdk_pixbuf_loader_new_with_mime_type("video/x-flic", &error)),
            Ref<GdkPixbufLoader>(gdk_pixbuf_loader_new_with_type("flic", &error)),
        };
        for (auto& loader : loaders) {
            ASSERT_TRUE(loader) << (error != nullptr ? error->message : "");
            for (size_t at = 0; at < bytes.size(); at += 1000) {
                const size_t count = std::min<size_t>(1000, bytes.size() - at);
                ASSERT_TRUE(gdk_pixbuf_loader_write(loader.get(), &bytes[at], count, &error))
                    << error->message;
            }
            ASSERT_TRUE(gdk_pixbuf_loader_close(loader.get(), &error)) << error->message;
            GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get());
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(FormatName(format), "flic");
            ExpectPlaysAsLibflic(gdk_pixbuf_loader_get_animation(loader.get()), path);
        }

        Reader flic(path);
        Ref<GdkPixbuf> single(gdk_pixbuf_new_from_file(path.c_str(), &error));
        ASSERT_TRUE(single) << error->message;
        EXPECT_EQ(PixbufRgb(single.get()), LibflicRgb(flic.reader, flic.info, 0));
        int width = 0, height = 0;
        GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(FormatName(format), "flic");
        EXPECT_EQ(width, int(flic.info.width));
        EXPECT_EQ(height, int(flic.info.height));
    }
}

// A file is found by content and by each of the type's names, whatever its name says.
TEST(GdkPixbufLoader, FindsFilesByContentAndEveryName) {
    const Bytes bytes = ReadFileBytes(SamplePath("pillow_2422.flc"));
    TempDir dir;
    for (const char* name : {"anim.flx", "anim.FLC", "anim", "anim.dat"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.path(name);
        WriteFileBytes(path, bytes);
        GError* error = nullptr;
        Ref<GdkPixbufAnimation> animation(gdk_pixbuf_animation_new_from_file(path.c_str(), &error));
        ASSERT_TRUE(animation) << error->message;
        EXPECT_EQ(gdk_pixbuf_animation_get_width(animation.get()), 320);
    }
}

TEST(GdkPixbufLoader, RegistersTheTypeAndItsNames) {
    GSList* formats = gdk_pixbuf_get_formats();
    GdkPixbufFormat* flic = nullptr;
    for (GSList* f = formats; f != nullptr; f = f->next) {
        auto* format = static_cast<GdkPixbufFormat*>(f->data);
        if (FormatName(format) == "flic") flic = format;
    }
    g_slist_free(formats);
    ASSERT_NE(flic, nullptr);
    gchar** mimeTypes = gdk_pixbuf_format_get_mime_types(flic);
    gchar** extensions = gdk_pixbuf_format_get_extensions(flic);
    EXPECT_TRUE(g_strv_contains(mimeTypes, "video/x-flic"));
    for (const char* extension : {"fli", "flc", "flx"}) {
        EXPECT_TRUE(g_strv_contains(extensions, extension)) << extension;
    }
    g_strfreev(mimeTypes);
    g_strfreev(extensions);
    EXPECT_FALSE(gdk_pixbuf_format_is_writable(flic));
}

// What libflic says of `bytes` at open or at page 1, the words the loader must give.
std::string LibflicRefusal(const Bytes& bytes) {
    flic_reader* reader = nullptr;
    flic_result r = flic_open_memory(bytes.data(), bytes.size(), &reader);
    if (r == FLIC_OK) {
        flic_info info{};
        flic_get_info(reader, &info);
        Bytes rgb(size_t{info.width} * info.height * 3);
        r = info.pages == 0 ? FLIC_ERROR_BAD_FORMAT
                            : flic_read_page_rgb(reader, 0, FLIC_PIXELS_RGB, rgb.data(),
                                                 info.width * 3, rgb.size());
        flic_close(reader);
    }
    return r == FLIC_OK ? "" : flic_result_message(r);
}

// Refused files fail with a GError of gdk-pixbuf's domain in libflic's words, from a file and
// through a loader; the damaged real files load or fail, frame after frame, without a crash.
TEST(GdkPixbufLoader, RefusalsAreGErrorsAndDamagedFilesPlay) {
    const Bytes sample = ReadFileBytes(SamplePath("pillow_2422.flc"));
    Bytes noPages = Bytes(sample.begin(), sample.begin() + 128);
    noPages[6] = noPages[7] = 0;  // a header that counts no frames
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"header only", Bytes(sample.begin(), sample.begin() + 100)},
        {"no pages", noPages},
        {"oversized", ReadFileBytes(SamplePath("bad/pillow_timeout-9139147c.fli"))},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string want = LibflicRefusal(c.bytes);
        ASSERT_FALSE(want.empty());
        const std::string path = dir.path("refused.flc");
        WriteFileBytes(path, c.bytes);
        GError* error = nullptr;
        Ref<GdkPixbufAnimation> animation(gdk_pixbuf_animation_new_from_file(path.c_str(), &error));
        EXPECT_FALSE(animation);
        ASSERT_NE(error, nullptr);
        std::unique_ptr<GError, ErrorFree> fromFile(error);
        EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
        EXPECT_EQ(error->message, want);

        error = nullptr;
        Ref<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("flic", nullptr));
        ASSERT_TRUE(gdk_pixbuf_loader_write(loader.get(), c.bytes.data(), c.bytes.size(), nullptr));
        EXPECT_FALSE(gdk_pixbuf_loader_close(loader.get(), &error));
        ASSERT_NE(error, nullptr);
        std::unique_ptr<GError, ErrorFree> fromLoader(error);
        EXPECT_EQ(error->message, want);
    }

    for (const auto& entry : std::filesystem::directory_iterator(SamplePath("bad"))) {
        SCOPED_TRACE(entry.path().string());
        GError* error = nullptr;
        Ref<GdkPixbufAnimation> animation(
            gdk_pixbuf_animation_new_from_file(entry.path().c_str(), &error));
        if (!animation) {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
            g_error_free(error);
            continue;
        }
        Ref<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation.get(), nullptr));
        for (int frame = 0; frame < 50; ++frame) {
            ASSERT_NE(gdk_pixbuf_animation_iter_get_pixbuf(iter.get()), nullptr);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            GTimeVal later;
            g_get_current_time(&later);
            later.tv_sec += frame + 1;
            gdk_pixbuf_animation_iter_advance(iter.get(), &later);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
    }
}

// gdk-pixbuf-thumbnailer, as a file manager runs it, makes a PNG of page 1 that fits 128.
TEST(GdkPixbufLoader, ThumbnailerMakesAPng) {
    if (std::string(FLIC_THUMBNAILER).empty()) GTEST_SKIP() << "no gdk-pixbuf-thumbnailer";
    struct Case {
        const char* file;
        int width, height;
    };
    const Case cases[] = {{"pillow_2422.flc", 128, 80}, {"maxr_saveload.flc", 64, 128}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = dir.path(std::string(c.file) + ".png");
        const std::string command =
            std::string(FLIC_THUMBNAILER) + " -s 128 '" + SamplePath(c.file) + "' '" + out + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        const Bytes png = ReadFileBytes(out);
        ASSERT_GE(png.size(), 8u);
        EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
                  (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
        GError* error = nullptr;
        Ref<GdkPixbuf> thumbnail(gdk_pixbuf_new_from_file(out.c_str(), &error));
        ASSERT_TRUE(thumbnail) << error->message;
        EXPECT_EQ(gdk_pixbuf_get_width(thumbnail.get()), c.width);
        EXPECT_EQ(gdk_pixbuf_get_height(thumbnail.get()), c.height);
        // Not a blank: page 1 has more than one colour, and so does its thumbnail.
        const Bytes rgb = PixbufRgb(thumbnail.get());
        bool varied = false;
        for (size_t i = 3; i < rgb.size() && !varied; ++i) varied = rgb[i] != rgb[i % 3];
        EXPECT_TRUE(varied);
    }
}

}  // namespace
}  // namespace flictest
