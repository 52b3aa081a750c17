// Writing the header of a new file and patching the header of an existing one.
#include "container/header_write.h"

#include <cstring>

#include "container/file_io.h"
#include "host/kernel.h"

namespace {

constexpr uint16_t kNewFileFlags = 3;
constexpr uint16_t kNewFileDepth = 8;

// What each update mode does to the header before the patch.
struct UpdateRule {
    int32_t mode;
    int32_t frameStep;  // added to frames, wrapping at 16 bits
    bool sizeGrows;     // size + delta, else size - delta, wrapping at 32 bits
    bool takesPatch;
};

constexpr UpdateRule kUpdateRules[] = {
    {UPDATE_ADD_FRAME, +1, true, true},
    {UPDATE_APPEND_FRAME, +1, true, true},
    {UPDATE_REMOVE_FRAME, -1, false, true},
    {UPDATE_GROW, 0, true, false},
};

const UpdateRule* FindRule(int32_t mode) {
    for (const UpdateRule& rule : kUpdateRules) {
        if (rule.mode == mode) return &rule;
    }
    return nullptr;
}

void ApplyPatch(FlicHeader* header, const HeaderPatch& patch) {
    header->frames = patch.frames;
    header->width = patch.width;
    header->height = patch.height;
    header->speed = patch.speed;
    header->oframe1 = patch.oframe1;
    header->oframe2 = patch.oframe2;
}

Result WriteHeaderAtStart(int32_t file, const FlicHeader& header) {
    const Result r = SeekTo(file, 0);
    if (r != RESULT_SUCCESS) return r;
    return WriteRecord(file, &header, kFlicHeaderSize);
}

}  // namespace

Result WriteNewHeader(int32_t file, const SaveRequest& request) {
    FlicHeader header;
    std::memset(&header, 0, sizeof(header));
    header.size = kFlicHeaderSize;
    header.type = FLIC_TYPE_FLC;
    header.frames = 0;
    header.width = static_cast<uint16_t>(request.bitmap->width);
    header.height = static_cast<uint16_t>(request.bitmap->height);
    header.depth = kNewFileDepth;
    header.flags = kNewFileFlags;
    header.speed = 0;
    header.oframe1 = kFlicHeaderSize;
    header.oframe2 = 0;
    return WriteHeaderAtStart(file, header);
}

Result UpdateHeader(int32_t file, uint32_t delta, int32_t mode, const HeaderPatch* patch) {
    uint32_t noted = 0;
    Result r = CurrentPosition(file, &noted);
    if (r != RESULT_SUCCESS) return r;
    FlicHeader header;
    r = ReadFileHeader(file, &header);
    if (r != RESULT_SUCCESS) return r;

    // An unknown mode rewrites the header as it was read.
    if (const UpdateRule* rule = FindRule(mode)) {
        header.frames = static_cast<uint16_t>(header.frames + rule->frameStep);
        header.size = rule->sizeGrows ? header.size + delta : header.size - delta;
        if (rule->takesPatch && patch != nullptr) ApplyPatch(&header, *patch);
    }

    r = WriteHeaderAtStart(file, header);
    if (r != RESULT_SUCCESS) return r;
    // Callers that start at 0 go on writing behind the header.
    if (noted != 0) return SeekTo(file, noted);
    return RESULT_SUCCESS;
}
