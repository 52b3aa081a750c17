// Writing through the C API: a writer handle over the format core's whole-animation writer,
// which makes each page the smallest frame it can and adds the closing frame when finished.
#include <new>

#include "capi/results.h"
#include "container/format.h"
#include "encode/animation_writer.h"
#include "host/limits.h"

// A handle goes from open through an optional choice of chunks, then pages, to finish and close.
// Once finished or failed is set it is never cleared, and every call but close is then refused as
// a bad state. The callback stays null for a writer opened on a path.
struct flic_writer {
    AnimationWriter core;
    flic_write_callback callback = nullptr;
    void* user = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    bool finished = false;
    bool failed = false;
};

namespace {

// The C header names the format's page limit for callers who cannot include the core's.
static_assert(FLIC_MAX_PAGES == kMaxFrames);

// Runs before a handle is made. CoreOptions narrows the sides to 16 bits with no check of its own,
// so the range tests here must come first.
flic_result CheckOptions(const flic_write_options* options) {
    if (options == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    const bool fli = options->type == FLIC_FORMAT_FLI;
    if (!fli && options->type != FLIC_FORMAT_FLC) return FLIC_ERROR_INVALID_ARGUMENT;
    if (options->width == 0 || options->height == 0 || options->width > kMaxPictureSide ||
        options->height > kMaxPictureSide) {
        return FLIC_ERROR_INVALID_ARGUMENT;
    }
    // FLI has tighter side limits than FLC and takes no stamp.
    if (fli &&
        (options->width > kFliMaxWidth || options->height > kFliMaxHeight || options->stamp != 0)) {
        return FLIC_ERROR_INVALID_ARGUMENT;
    }
    if (options->stamp > 1) return FLIC_ERROR_INVALID_ARGUMENT;
    // What the readers refuse is never made.
    static_assert(FLIC_MAX_PIXELS == kMaxPicturePixels);
    // Both sides can be within their own limit while their product is still too many pixels.
    if (!WithinPixelBudget(options->width, options->height)) return FLIC_ERROR_INVALID_ARGUMENT;
    // The limit depends on the format because the speed's unit does: FLI counts in ticks of 1/70
    // second, FLC in milliseconds.
    if (options->speed > (fli ? FLIC_MAX_SPEED_FLI : FLIC_MAX_SPEED_FLC)) {
        return FLIC_ERROR_INVALID_ARGUMENT;
    }
    return FLIC_OK;
}

AnimationOptions CoreOptions(const flic_write_options& options) {
    AnimationOptions core;
    core.format = options.type == FLIC_FORMAT_FLI ? AnimationFormat::kFli : AnimationFormat::kFlc;
    core.width = static_cast<uint16_t>(options.width);
    core.height = static_cast<uint16_t>(options.height);
    core.speed = options.speed;
    core.stamp = options.stamp != 0;
    return core;
}

// The core's sink for callback writers. Anything but 0 from the caller's function counts as a
// failed write, which reaches the API's caller as FLIC_ERROR_WRITE_FAILED.
Result WriteThroughCallback(void* context, uint32_t offset, const uint8_t* bytes, uint32_t count) {
    auto* writer = static_cast<flic_writer*>(context);
    return writer->callback(writer->user, offset, bytes, count) == 0 ? RESULT_SUCCESS
                                                                     : RESULT_WRITE_FAILED;
}

// Makes the handle and opens the core writer with `open`; the handle goes again on failure.
template <typename Open>
flic_result Start(const flic_write_options& options, flic_writer** out, flic_writer* writer,
                  Open open) {
    // Kept so that flic_writer_add_page can check each page's buffer against the picture's size.
    writer->width = options.width;
    writer->height = options.height;
    const flic_result r = FromCore(open(writer));
    if (r != FLIC_OK) {
        // The caller's pointer is still null here, since both open functions clear it before
        // anything can fail beyond their null checks.
        delete writer;
        return r;
    }
    *out = writer;
    return FLIC_OK;
}

// What a call after a failure or after the finish gets; otherwise the core's result, which
// ends the writer when it is a failure.
flic_result Step(flic_writer* writer, Result r) {
    if (r != RESULT_SUCCESS) writer->failed = true;
    return FromCore(r);
}

}  // namespace

extern "C" {

FLIC_API flic_result flic_writer_open_file(const char* path, const flic_write_options* options,
                                           flic_writer** writer) {
    if (path == nullptr || writer == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    *writer = nullptr;
    const flic_result checked = CheckOptions(options);
    if (checked != FLIC_OK) return checked;
    auto* made = new (std::nothrow) flic_writer();
    if (made == nullptr) return FLIC_ERROR_NO_MEMORY;
    const AnimationOptions core = CoreOptions(*options);
    // The lambda may capture by reference because Start calls it before returning.
    return Start(*options, writer, made, [&](flic_writer* w) { return w->core.Open(path, core); });
}

FLIC_API flic_result flic_writer_open_callback(flic_write_callback write, void* user,
                                               const flic_write_options* options,
                                               flic_writer** writer) {
    if (write == nullptr || writer == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    *writer = nullptr;
    const flic_result checked = CheckOptions(options);
    if (checked != FLIC_OK) return checked;
    auto* made = new (std::nothrow) flic_writer();
    if (made == nullptr) return FLIC_ERROR_NO_MEMORY;
    // Set before Start, because the sink handed to the core reaches the callback through this
    // handle.
    made->callback = write;
    made->user = user;
    const AnimationOptions core = CoreOptions(*options);
    return Start(*options, writer, made, [&](flic_writer* w) {
        AnimationSink sink;
        // The context is the handle itself, which stays at one heap address until it is deleted.
        sink.context = w;
        sink.write = WriteThroughCallback;
        return w->core.Open(sink, core);
    });
}

FLIC_API flic_result flic_writer_add_page(flic_writer* writer, const uint8_t* pixels, size_t stride,
                                          size_t size, const uint8_t* palette) {
    if (writer == nullptr || pixels == nullptr || palette == nullptr) {
        return FLIC_ERROR_NULL_ARGUMENT;
    }
    if (writer->failed || writer->finished) return FLIC_ERROR_BAD_STATE;
    // Pixels are one byte each, so the width is also the row's length in bytes: 320 by 200 with a
    // stride of 320 needs 64000. The core takes a 32-bit stride, and a larger one is refused here
    // before the cast below could cut it.
    if (stride > UINT32_MAX || !BufferFits(writer->width, writer->height, stride, size)) {
        return FLIC_ERROR_BUFFER_TOO_SMALL;
    }
    // Refusals up to here do not go through Step, so the writer stays usable: one that is full can
    // still be finished.
    if (writer->core.stats().pages >= FLIC_MAX_PAGES) return FLIC_ERROR_INVALID_ARGUMENT;
    return Step(writer, writer->core.AddPage(pixels, static_cast<uint32_t>(stride), palette));
}

FLIC_API flic_result flic_writer_set_chunks(flic_writer* writer, uint32_t chunks) {
    if (writer == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    if (chunks != FLIC_CHUNKS_STANDARD && chunks != FLIC_CHUNKS_ANY) {
        return FLIC_ERROR_INVALID_ARGUMENT;
    }
    // The chunk set can change only before the first page is added.
    if (writer->failed || writer->finished || writer->core.stats().pages != 0) {
        return FLIC_ERROR_BAD_STATE;
    }
    // Not passed through Step, so a refusal by the core does not mark the writer as failed.
    return FromCore(
        writer->core.SetChunks(chunks == FLIC_CHUNKS_ANY ? ChunkSet::kAny : ChunkSet::kStandard));
}

FLIC_API flic_result flic_writer_finish(flic_writer* writer) {
    if (writer == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    if (writer->failed || writer->finished) return FLIC_ERROR_BAD_STATE;
    // Finishing with no pages is refused without ending the writer; pages may still be added and
    // finish called again.
    if (writer->core.stats().pages == 0) return FLIC_ERROR_BAD_FORMAT;
    const flic_result r = Step(writer, writer->core.Finish());
    // A failed finish has already set failed in Step, so either way a second finish gets
    // FLIC_ERROR_BAD_STATE.
    writer->finished = r == FLIC_OK;
    return r;
}

// Accepts a writer in any state and does not call Finish, so a caller who wants the closing frame
// must call flic_writer_finish first and check its result. The handle is gone afterwards.
FLIC_API flic_result flic_writer_close(flic_writer* writer) {
    if (writer == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    delete writer;
    return FLIC_OK;
}

}  // extern "C"
