// Writing through the C API. The whole-animation writer of the format core is not part of this
// build yet: every writer entry point checks its arguments and then says so.
#include "capi/results.h"

struct flic_writer {};

namespace {

flic_result CheckOptions(const flic_write_options* options) {
    if (options == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    if (options->type != FLIC_FORMAT_FLC && options->type != FLIC_FORMAT_FLI) {
        return FLIC_ERROR_INVALID_ARGUMENT;
    }
    return FLIC_OK;
}

}  // namespace

extern "C" {

FLIC_API flic_result flic_writer_open_file(const char* path, const flic_write_options* options,
                                           flic_writer** writer) {
    if (path == nullptr || writer == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    *writer = nullptr;
    const flic_result r = CheckOptions(options);
    return r != FLIC_OK ? r : FLIC_ERROR_NOT_SUPPORTED;
}

FLIC_API flic_result flic_writer_open_callback(flic_write_callback write, void* /*user*/,
                                               const flic_write_options* options,
                                               flic_writer** writer) {
    if (write == nullptr || writer == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    *writer = nullptr;
    const flic_result r = CheckOptions(options);
    return r != FLIC_OK ? r : FLIC_ERROR_NOT_SUPPORTED;
}

FLIC_API flic_result flic_writer_add_page(flic_writer* writer, const uint8_t* pixels,
                                          size_t /*stride*/, size_t /*size*/,
                                          const uint8_t* palette) {
    if (writer == nullptr || pixels == nullptr || palette == nullptr) {
        return FLIC_ERROR_NULL_ARGUMENT;
    }
    return FLIC_ERROR_NOT_SUPPORTED;
}

FLIC_API flic_result flic_writer_finish(flic_writer* writer) {
    if (writer == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    return FLIC_ERROR_NOT_SUPPORTED;
}

FLIC_API flic_result flic_writer_close(flic_writer* writer) {
    if (writer == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    delete writer;
    return FLIC_OK;
}

}  // extern "C"
