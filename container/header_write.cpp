// Writing the header of a new file and patching the header of an existing one.
#include "container/header_write.h"

#include <cstring>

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

bool WriteHeaderAtStart(int32_t file, const FlicHeader& header) {
    if (KernelSeek(file, 0, KERNEL_SEEK_SET) < 0) return false;
    return KernelWrite(file, &header, kFlicHeaderSize) == static_cast<int32_t>(kFlicHeaderSize);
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
    if (!WriteHeaderAtStart(file, header)) return RESULT_WRITE_FAILED;
    return RESULT_SUCCESS;
}

Result UpdateHeader(int32_t file, uint32_t delta, int32_t mode, const HeaderPatch* patch) {
    const int32_t noted = KernelSeek(file, 0, KERNEL_SEEK_CURRENT);
    if (noted < 0) return RESULT_READ_FAILED;
    if (KernelSeek(file, 0, KERNEL_SEEK_SET) < 0) return RESULT_READ_FAILED;
    FlicHeader header;
    if (KernelRead(file, &header, kFlicHeaderSize) != static_cast<int32_t>(kFlicHeaderSize)) {
        return RESULT_READ_FAILED;
    }

    // An unknown mode rewrites the header as it was read.
    if (const UpdateRule* rule = FindRule(mode)) {
        header.frames = static_cast<uint16_t>(header.frames + rule->frameStep);
        header.size = rule->sizeGrows ? header.size + delta : header.size - delta;
        if (rule->takesPatch && patch != nullptr) ApplyPatch(&header, *patch);
    }

    if (!WriteHeaderAtStart(file, header)) return RESULT_WRITE_FAILED;
    // Callers that start at 0 go on writing behind the header.
    if (noted != 0 && KernelSeek(file, noted, KERNEL_SEEK_SET) < 0) return RESULT_WRITE_FAILED;
    return RESULT_SUCCESS;
}
