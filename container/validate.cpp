// The header check shared by fltInfo and fltLoad, and the file record the host reads from it.
#include "container/validate.h"

#include <cstdio>
#include <cstring>

#include "container/deep_colour.h"

namespace {

constexpr char kCompressionText[] = "Raw, RLE, Delta.";
static_assert(sizeof(kCompressionText) <= kCompressionTextSize);

// Values the host expects in the record fields it does not name.
constexpr int32_t kField60 = 0;
constexpr int32_t kField64 = 1;
constexpr int32_t kField76 = 10000;
constexpr int32_t kField80 = 10000;
constexpr int32_t kField88 = 0;

// Rows are padded to a whole number of 32-bit words.
uint32_t PaddedImageSize(const FlicHeader& header) {
    const uint32_t rowBits = static_cast<uint32_t>(header.width) * PictureDepth(header);
    const uint32_t rowBytes = (rowBits + 31) / 32 * 4;
    return rowBytes * header.height;
}

}  // namespace

HeaderProblem FindHeaderProblem(const FlicHeader& header) {
    if (header.type != FLIC_TYPE_FLC && header.type != FLIC_TYPE_FLI) {
        return HeaderProblem::kWrongMagic;
    }
    if (header.frames > kMaxFrames) return HeaderProblem::kTooManyFrames;
    // Checked before any canvas is made: a few bytes of header must not make the host allocate
    // gigabytes.
    if (!WithinPixelBudget(header.width, header.height)) return HeaderProblem::kOverBudget;
    // An FLC picture may have any size but only 8 bits; an FLI picture any depth within
    // the old screen.
    if (header.type == FLIC_TYPE_FLC && PictureDepth(header) != 8) {
        return HeaderProblem::kWrongDepth;
    }
    if (header.type == FLIC_TYPE_FLI &&
        (header.width > kFliMaxWidth || header.height > kFliMaxHeight)) {
        return HeaderProblem::kFliTooLarge;
    }
    return HeaderProblem::kNone;
}

void DescribeHeaderProblem(const FlicHeader& header, uint64_t bytes, char* text) {
    constexpr size_t size = kHeaderProblemTextSize;
    if (bytes < kFlicHeaderSize) {
        std::snprintf(text, size, "shorter than the %u-byte header (%llu bytes)", kFlicHeaderSize,
                      static_cast<unsigned long long>(bytes));
        return;
    }
    // Deep-colour files are read within a budget of bytes rather than pixels.
    const DeepLayout deep = header.frames > kMaxFrames ? DeepLayout::kNone : DeepLayoutOf(header);
    if (deep != DeepLayout::kNone) {
        if (WithinDeepBudget(header, deep)) {
            text[0] = '\0';
        } else {
            std::snprintf(text, size, "picture of %u x %u at %u bits (more than %llu bytes)",
                          header.width, header.height, DeepLayoutBits(deep),
                          static_cast<unsigned long long>(kMaxPicturePixels));
        }
        return;
    }
    if (header.type == FLIC_TYPE_DTA) {
        if (header.frames > kMaxFrames) {
            std::snprintf(text, size, "%u frames (more than %u)", header.frames, kMaxFrames);
        } else {
            std::snprintf(text, size, "extended FLC of depth %u (it has 15, 16 or 24 bits)",
                          header.depth);
        }
        return;
    }
    switch (FindHeaderProblem(header)) {
        case HeaderProblem::kNone:
            text[0] = '\0';
            return;
        case HeaderProblem::kWrongMagic:
            std::snprintf(text, size, "wrong magic 0x%04X (not a FLIC file)", header.type);
            return;
        case HeaderProblem::kTooManyFrames:
            std::snprintf(text, size, "%u frames (more than %u)", header.frames, kMaxFrames);
            return;
        case HeaderProblem::kOverBudget:
            std::snprintf(text, size, "picture of %u x %u (more than %llu pixels)", header.width,
                          header.height, static_cast<unsigned long long>(kMaxPicturePixels));
            return;
        case HeaderProblem::kWrongDepth:
            std::snprintf(text, size,
                          "depth of %u bits (an FLC file has 8, or 15, 16 or 24 in deep colour)",
                          header.depth);
            return;
        case HeaderProblem::kFliTooLarge:
            std::snprintf(text, size, "FLI picture of %u x %u (at most %u x %u)", header.width,
                          header.height, kFliMaxWidth, kFliMaxHeight);
            return;
    }
}

Result ValidateHeader(const FlicHeader& header, InfoRequest* request, int32_t mode) {
    if (FindHeaderProblem(header) != HeaderProblem::kNone) return RESULT_BAD_FORMAT;
    if (mode == VALIDATE_AND_FILL && request != nullptr) FillFileInfo(header, request);
    return RESULT_SUCCESS;
}

void FillFileInfo(const FlicHeader& header, InfoRequest* request) {
    const int32_t frames = header.frames;
    // A page outside 1..frames means the last one, and the host learns which.
    if (request->pageNumber < 1 || request->pageNumber > frames) request->pageNumber = frames;

    FileInfoRecord* info = request->fileInfo;
    if (info == nullptr) return;
    info->format = header.type == FLIC_TYPE_FLC ? FORMAT_FLC : FORMAT_FLI;
    info->width = header.width;
    info->height = header.height;
    info->bitsPerPixel = PictureDepth(header);
    info->imageSize = PaddedImageSize(header);
    std::memcpy(info->compression, kCompressionText, sizeof(kCompressionText));
    info->field60 = kField60;
    info->field64 = kField64;
    info->pageNumber = request->pageNumber;
    info->totalPages = frames;
    info->field76 = kField76;
    info->field80 = kField80;
    info->flags |= FILE_INFO_FLAG_MULTI_PAGE;
    info->field88 = kField88;
    info->width2 = header.width;
    info->height2 = header.height;
}
