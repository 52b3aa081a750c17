// The gdk-pixbuf loader: FLIC files as GdkPixbufAnimations (every page as RGB with its delay,
// looping as the file plays) and as single pixbufs (page 1), through libflic.
//
// Loading from a file and incremental loading both read the whole file before anything is
// decoded: libflic reads a file's records in place, and the header's frame offsets and the
// closing frame sit anywhere in it. The incremental loader therefore keeps the bytes it is
// given and decodes at the end of the load.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <flic/flic.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmodule.h>

#include <algorithm>
#include <cstdio>

namespace {

// Every failure becomes a GError of gdk-pixbuf's domain with libflic's words.
void SetError(GError** error, flic_result r) {
    GdkPixbufError code = GDK_PIXBUF_ERROR_FAILED;
    if (r == FLIC_ERROR_NO_MEMORY) code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    if (r == FLIC_ERROR_BAD_FORMAT || r == FLIC_ERROR_READ_FAILED) {
        code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    }
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, flic_result_message(r));
}

}  // namespace

// The animation: the file's bytes, the one reader of them that every iterator shares (under
// `lock`), when each page starts, and page 1 decoded.
struct FlicAnimation {
    GdkPixbufAnimation parent_instance;
    GBytes* bytes;
    flic_reader* reader;
    flic_info info;
    guint64* startMs;  // info.pages + 1 entries; the last is the length of one loop
    GdkPixbuf* firstPage;
    GMutex lock;
};
struct FlicAnimationClass {
    GdkPixbufAnimationClass parent_class;
};

// An iterator: the page it shows, when its current loop started and where in the loop the last
// advance left it.
struct FlicAnimationIter {
    GdkPixbufAnimationIter parent_instance;
    FlicAnimation* animation;
    gint64 loopStartUs;
    guint64 positionMs;
    guint page;
    GdkPixbuf* pixbuf;  // the picture of `pixbufPage`
    guint pixbufPage;
};
struct FlicAnimationIterClass {
    GdkPixbufAnimationIterClass parent_class;
};

extern "C" {
G_DEFINE_TYPE(FlicAnimation, flic_animation, GDK_TYPE_PIXBUF_ANIMATION)
G_DEFINE_TYPE(FlicAnimationIter, flic_animation_iter, GDK_TYPE_PIXBUF_ANIMATION_ITER)
}

namespace {

FlicAnimation* AsAnimation(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, flic_animation_get_type(), FlicAnimation);
}
FlicAnimationIter* AsIter(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, flic_animation_iter_get_type(), FlicAnimationIter);
}

// Page `page` into `pixbuf`, an RGB pixbuf of the picture's size.
flic_result ReadPage(FlicAnimation* animation, guint page, GdkPixbuf* pixbuf) {
    g_mutex_lock(&animation->lock);
    const flic_result r = flic_read_page_rgb(
        animation->reader, page, FLIC_PIXELS_RGB, gdk_pixbuf_get_pixels(pixbuf),
        static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf)), gdk_pixbuf_get_byte_length(pixbuf));
    g_mutex_unlock(&animation->lock);
    return r;
}

GdkPixbuf* NewPagePixbuf(const FlicAnimation* animation) {
    return gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(animation->info.width),
                          static_cast<int>(animation->info.height));
}

gboolean IsStaticImage(GdkPixbufAnimation* animation) {
    return AsAnimation(animation)->info.pages == 1;
}

GdkPixbuf* GetStaticImage(GdkPixbufAnimation* animation) {
    return AsAnimation(animation)->firstPage;
}

void GetSize(GdkPixbufAnimation* animation, int* width, int* height) {
    const FlicAnimation* a = AsAnimation(animation);
    if (width != nullptr) *width = static_cast<int>(a->info.width);
    if (height != nullptr) *height = static_cast<int>(a->info.height);
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
gint64 Microseconds(const GTimeVal* time) {
    return gint64{time->tv_sec} * G_USEC_PER_SEC + time->tv_usec;
}

GdkPixbufAnimationIter* GetIter(GdkPixbufAnimation* animation, const GTimeVal* startTime) {
    FlicAnimation* a = AsAnimation(animation);
    FlicAnimationIter* iter = AsIter(g_object_new(flic_animation_iter_get_type(), nullptr));
    iter->animation = AsAnimation(g_object_ref(a));
    iter->loopStartUs = Microseconds(startTime);
    iter->pixbuf = GDK_PIXBUF(g_object_ref(a->firstPage));
    return GDK_PIXBUF_ANIMATION_ITER(iter);
}

// Moves to the page that plays at `currentTime`; true when that is another page.
gboolean Advance(GdkPixbufAnimationIter* animationIter, const GTimeVal* currentTime) {
    FlicAnimationIter* iter = AsIter(animationIter);
    const FlicAnimation* a = iter->animation;
    const guint pages = a->info.pages;
    if (pages == 1) return FALSE;
    const gint64 now = Microseconds(currentTime);
    // A clock set back starts the loop again from the page shown.
    if (now < iter->loopStartUs) {
        iter->loopStartUs = now - static_cast<gint64>(a->startMs[iter->page]) * 1000;
    }
    const guint64 loopMs = a->startMs[pages];
    guint page = 0;
    if (loopMs == 0) {
        // Pages of no delay: the player's own pace, one page an advance.
        page = (iter->page + 1) % pages;
        iter->positionMs = 0;
    } else {
        iter->positionMs = static_cast<guint64>(now - iter->loopStartUs) / 1000 % loopMs;
        page = static_cast<guint>(
            std::upper_bound(a->startMs, a->startMs + pages + 1, iter->positionMs) - a->startMs -
            1);
    }
    if (page == iter->page) return FALSE;
    iter->page = page;
    return TRUE;
}
G_GNUC_END_IGNORE_DEPRECATIONS

int GetDelayTime(GdkPixbufAnimationIter* animationIter) {
    const FlicAnimationIter* iter = AsIter(animationIter);
    const FlicAnimation* a = iter->animation;
    if (a->info.pages == 1) return -1;  // one page shows for ever
    if (a->startMs[a->info.pages] == 0) return 0;
    const guint64 left = a->startMs[iter->page + 1] - iter->positionMs;
    return static_cast<int>(std::min<guint64>(left, G_MAXINT));
}

// The current page's picture, decoded when first asked for. The pixbuf is reused for the next
// page when nobody else holds it. A page that does not decode leaves the picture before it.
GdkPixbuf* GetPixbuf(GdkPixbufAnimationIter* animationIter) {
    FlicAnimationIter* iter = AsIter(animationIter);
    if (iter->pixbufPage == iter->page) return iter->pixbuf;
    const bool reusable = G_OBJECT(iter->pixbuf)->ref_count == 1;
    GdkPixbuf* target = reusable ? iter->pixbuf : NewPagePixbuf(iter->animation);
    if (target == nullptr) return iter->pixbuf;
    if (ReadPage(iter->animation, iter->page, target) != FLIC_OK) {
        if (!reusable) g_object_unref(target);
        return iter->pixbuf;
    }
    if (!reusable) {
        g_object_unref(iter->pixbuf);
        iter->pixbuf = target;
    }
    iter->pixbufPage = iter->page;
    return iter->pixbuf;
}

gboolean OnCurrentlyLoadingFrame(GdkPixbufAnimationIter*) {
    return FALSE;
}

}  // namespace

extern "C" {

static void flic_animation_init(FlicAnimation* animation) {
    g_mutex_init(&animation->lock);
}

static void flic_animation_finalize(GObject* object) {
    FlicAnimation* a = AsAnimation(object);
    g_clear_object(&a->firstPage);
    if (a->reader != nullptr) flic_close(a->reader);
    g_clear_pointer(&a->bytes, g_bytes_unref);
    g_free(a->startMs);
    g_mutex_clear(&a->lock);
    G_OBJECT_CLASS(flic_animation_parent_class)->finalize(object);
}

static void flic_animation_class_init(FlicAnimationClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = flic_animation_finalize;
    GdkPixbufAnimationClass* animation = GDK_PIXBUF_ANIMATION_CLASS(klass);
    animation->is_static_image = IsStaticImage;
    animation->get_static_image = GetStaticImage;
    animation->get_size = GetSize;
    animation->get_iter = GetIter;
}

static void flic_animation_iter_init(FlicAnimationIter*) {}

static void flic_animation_iter_finalize(GObject* object) {
    FlicAnimationIter* iter = AsIter(object);
    g_clear_object(&iter->pixbuf);
    g_clear_object(&iter->animation);
    G_OBJECT_CLASS(flic_animation_iter_parent_class)->finalize(object);
}

static void flic_animation_iter_class_init(FlicAnimationIterClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = flic_animation_iter_finalize;
    GdkPixbufAnimationIterClass* iter = GDK_PIXBUF_ANIMATION_ITER_CLASS(klass);
    iter->get_delay_time = GetDelayTime;
    iter->get_pixbuf = GetPixbuf;
    iter->on_currently_loading_frame = OnCurrentlyLoadingFrame;
    iter->advance = Advance;
}

}  // extern "C"

namespace {

// The one place the loader opens a file's bytes, leniently as viewers read what collections
// hold: a chunk of an unknown type is passed over and a file cut short gives the pages before
// the cut; a file whose header libflic refuses gives no animation.
flic_result OpenBytes(GBytes* bytes, flic_reader** reader) {
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes, &size);
    const flic_open_options options = {sizeof(flic_open_options), FLIC_OPEN_LENIENT};
    return flic_open_memory_ex(data != nullptr ? data : "", size, &options, reader);
}

// An animation over `bytes` (taken), its pages' start times known, no page decoded yet.
FlicAnimation* OpenAnimation(GBytes* bytes, GError** error) {
    FlicAnimation* a = AsAnimation(g_object_new(flic_animation_get_type(), nullptr));
    a->bytes = bytes;
    flic_result r = OpenBytes(bytes, &a->reader);
    if (r == FLIC_OK) r = flic_get_info(a->reader, &a->info);
    if (r == FLIC_OK && a->info.pages == 0) r = FLIC_ERROR_BAD_FORMAT;  // nothing to show
    if (r == FLIC_OK) {
        a->startMs = g_new0(guint64, a->info.pages + 1);
        for (guint page = 1; page <= a->info.pages && r == FLIC_OK; ++page) {
            uint64_t start = 0;
            r = flic_page_start_ms(a->reader, page, &start);
            a->startMs[page] = start;
        }
    }
    if (r != FLIC_OK) {
        SetError(error, r);
        g_object_unref(a);
        return nullptr;
    }
    return a;
}

gboolean DecodeFirstPage(FlicAnimation* a, GError** error) {
    a->firstPage = NewPagePixbuf(a);
    flic_result r = a->firstPage != nullptr ? ReadPage(a, 0, a->firstPage) : FLIC_ERROR_NO_MEMORY;
    if (r != FLIC_OK) {
        SetError(error, r);
        return FALSE;
    }
    return TRUE;
}

FlicAnimation* LoadAnimation(GBytes* bytes, GError** error) {
    FlicAnimation* a = OpenAnimation(bytes, error);
    if (a == nullptr) return nullptr;
    if (!DecodeFirstPage(a, error)) {
        g_object_unref(a);
        return nullptr;
    }
    return a;
}

GBytes* ReadStream(FILE* file, GError** error) {
    GByteArray* bytes = g_byte_array_new();
    guint8 block[65536];
    size_t got = 0;
    while ((got = fread(block, 1, sizeof(block), file)) > 0) {
        g_byte_array_append(bytes, block, static_cast<guint>(got));
    }
    if (ferror(file)) {
        g_byte_array_unref(bytes);
        SetError(error, FLIC_ERROR_READ_FAILED);
        return nullptr;
    }
    return g_byte_array_free_to_bytes(bytes);
}

GdkPixbufAnimation* LoadAnimationFromFile(FILE* file, GError** error) {
    GBytes* bytes = ReadStream(file, error);
    if (bytes == nullptr) return nullptr;
    FlicAnimation* a = LoadAnimation(bytes, error);
    return a != nullptr ? GDK_PIXBUF_ANIMATION(a) : nullptr;
}

GdkPixbuf* LoadFromFile(FILE* file, GError** error) {
    GdkPixbufAnimation* animation = LoadAnimationFromFile(file, error);
    if (animation == nullptr) return nullptr;
    GdkPixbuf* first = GDK_PIXBUF(g_object_ref(AsAnimation(animation)->firstPage));
    g_object_unref(animation);
    return first;
}

struct IncrementalLoad {
    GdkPixbufModuleSizeFunc sizeFunc;
    GdkPixbufModulePreparedFunc preparedFunc;
    GdkPixbufModuleUpdatedFunc updatedFunc;
    gpointer userData;
    GByteArray* bytes;
};

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError**) {
    IncrementalLoad* load = g_new0(IncrementalLoad, 1);
    load->sizeFunc = sizeFunc;
    load->preparedFunc = preparedFunc;
    load->updatedFunc = updatedFunc;
    load->userData = userData;
    load->bytes = g_byte_array_new();
    return load;
}

gboolean LoadIncrement(gpointer context, const guchar* data, guint size, GError**) {
    g_byte_array_append(static_cast<IncrementalLoad*>(context)->bytes, data, size);
    return TRUE;
}

// The whole file is there: the size goes to the caller, who may stop the load there (a
// size of 0, as gdk_pixbuf_get_file_info asks), then page 1 and the animation.
gboolean StopLoad(gpointer context, GError** error) {
    IncrementalLoad* load = static_cast<IncrementalLoad*>(context);
    FlicAnimation* a = OpenAnimation(g_byte_array_free_to_bytes(load->bytes), error);
    IncrementalLoad callbacks = *load;
    g_free(load);
    if (a == nullptr) return FALSE;
    int width = static_cast<int>(a->info.width), height = static_cast<int>(a->info.height);
    if (callbacks.sizeFunc != nullptr) {
        callbacks.sizeFunc(&width, &height, callbacks.userData);
        if (width == 0 || height == 0) {
            g_object_unref(a);
            return TRUE;
        }
    }
    const gboolean decoded = DecodeFirstPage(a, error);
    if (decoded) {
        if (callbacks.preparedFunc != nullptr) {
            callbacks.preparedFunc(a->firstPage, GDK_PIXBUF_ANIMATION(a), callbacks.userData);
        }
        if (callbacks.updatedFunc != nullptr) {
            callbacks.updatedFunc(a->firstPage, 0, 0, static_cast<int>(a->info.width),
                                  static_cast<int>(a->info.height), callbacks.userData);
        }
    }
    g_object_unref(a);
    return decoded;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    // The animation's types are registered with GLib for the life of the process.
    if (module->module != nullptr) g_module_make_resident(module->module);
    module->load = LoadFromFile;
    module->load_animation = LoadAnimationFromFile;
    module->begin_load = BeginLoad;
    module->load_increment = LoadIncrement;
    module->stop_load = StopLoad;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    // The header's type word at offset 4: 0xAF11 (FLI) or 0xAF12 (FLC), little-endian.
    static GdkPixbufModulePattern signature[] = {
        {const_cast<char*>("xxxx\x11\xaf"), const_cast<char*>("xxxx  "), 80},
        {const_cast<char*>("xxxx\x12\xaf"), const_cast<char*>("xxxx  "), 80},
        {nullptr, nullptr, 0},
    };
    static const gchar* mimeTypes[] = {"video/x-flic", nullptr};
    static const gchar* extensions[] = {"fli", "flc", "flx", nullptr};
    info->name = const_cast<gchar*>("flic");
    info->signature = signature;
    info->description = const_cast<gchar*>("FLIC animation");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("Other");
}

}  // extern "C"
