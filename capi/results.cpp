/*
 * Turns the format core's results into the C API's codes and those codes into English text, and
 * holds the size check for callers' pixel buffers. The reader and writer entry points pass core
 * results through the mapping on their way out, and run the size check before any pixels are
 * copied in or out. A header can also be described from raw bytes, with no reader opened. Nothing
 * here keeps state between calls.
 */
#include "capi/results.h"

#include <cstring>
#include <limits>

#include "container/layouts.h"
#include "container/validate.h"

flic_result FromCore(Result r) {
    switch (r) {
        case RESULT_SUCCESS:
            return FLIC_OK;
        case RESULT_NO_MEMORY:
            return FLIC_ERROR_NO_MEMORY;
        case RESULT_SEEK_FAILED:
        case RESULT_READ_FAILED:
            return FLIC_ERROR_READ_FAILED;
        case RESULT_WRITE_FAILED:
            return FLIC_ERROR_WRITE_FAILED;
        case RESULT_NO_FILE_NAME:
            return FLIC_ERROR_NULL_ARGUMENT;
        case RESULT_LOAD_OPEN_FAILED:
        case RESULT_OPEN_FAILED:
            return FLIC_ERROR_OPEN_FAILED;
        case RESULT_NO_STAMP:
            return FLIC_ERROR_NO_STAMP;
        // Any core result without a case of its own is reported as a bad file, so a new one that
        // means something else needs a case above.
        default:
            return FLIC_ERROR_BAD_FORMAT;
    }
}

bool BufferFits(size_t rowBytes, size_t rows, size_t stride, size_t size) {
    if (stride < rowBytes) return false;
    // An empty picture fits a buffer of any size. Past this line rowBytes is above zero and stride
    // is at least as large, so the division below cannot be by zero.
    if (rows == 0 || rowBytes == 0) return true;
    const size_t maximum = std::numeric_limits<size_t>::max();
    // Dividing first keeps the product and sum below from wrapping round.
    if (rows - 1 > (maximum - rowBytes) / stride) return false;
    // The last row needs no padding after it: 3 rows of 10 bytes, 16 apart, need 16 * 2 + 10 = 42
    // bytes, not 48.
    return size >= stride * (rows - 1) + rowBytes;
}

extern "C" FLIC_API const char* flic_result_message(flic_result result) {
    switch (result) {
        case FLIC_OK:
            return "success";
        case FLIC_ERROR_NULL_ARGUMENT:
            return "a required argument is null";
        case FLIC_ERROR_INVALID_ARGUMENT:
            return "an argument is out of range";
        case FLIC_ERROR_BUFFER_TOO_SMALL:
            return "the buffer is too small";
        case FLIC_ERROR_NO_MEMORY:
            return "out of memory";
        case FLIC_ERROR_OPEN_FAILED:
            return "cannot open or create file";
        case FLIC_ERROR_READ_FAILED:
            return "read failed (file truncated?)";
        case FLIC_ERROR_WRITE_FAILED:
            return "write failed (disk full or file not writable?)";
        case FLIC_ERROR_BAD_FORMAT:
            return "not a valid FLIC file or unsupported content";
        case FLIC_ERROR_NO_STAMP:
            return "no postage stamp in the first frame";
        case FLIC_ERROR_NOT_SUPPORTED:
            return "not supported by this build";
        case FLIC_ERROR_BAD_STATE:
            return "the writer is finished or has failed";
        case FLIC_ERROR_NOT_PALETTISED:
            return "the file is not palettised: its pages are deep colour, read them as RGB";
    }
    return "unknown error";
}

// Callers size their text by the public constant while the core writes by its own, so the two must
// stay equal.
static_assert(FLIC_HEADER_TEXT_BYTES == kHeaderProblemTextSize);

extern "C" FLIC_API flic_result flic_describe_header(const void* bytes, size_t size, char* text,
                                                     size_t text_size) {
    if ((bytes == nullptr && size > 0) || text == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    if (text_size < FLIC_HEADER_TEXT_BYTES) return FLIC_ERROR_BUFFER_TOO_SMALL;
    FlicHeader header{};
    // A short input leaves the rest of the header zero, and bytes beyond the header are ignored.
    // The true size goes along separately below.
    if (size > 0) std::memcpy(&header, bytes, size < sizeof(header) ? size : sizeof(header));
    DescribeHeaderProblem(header, size, text);
    return FLIC_OK;
}
