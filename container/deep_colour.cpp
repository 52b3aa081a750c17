// Which headers describe deep-colour files, and their check.
#include "container/deep_colour.h"

DeepLayout DeepLayoutOf(const FlicHeader& header) {
    // The type is tested first, so an FLI header gives kNone whatever its depth.
    if (header.type != FLIC_TYPE_FLC && header.type != FLIC_TYPE_DTA) return DeepLayout::kNone;
    switch (header.depth) {
        case 15:
            return DeepLayout::kRgb555;
        case 16:
            return header.type == FLIC_TYPE_DTA ? DeepLayout::kRgb565 : DeepLayout::kRgb555;
        case 24:
            return DeepLayout::kBgr24;
        default:
            return DeepLayout::kNone;
    }
}

// Not a storage size: an FLC of depth 16 gives 15, though its pixels take two bytes.
uint32_t DeepLayoutBits(DeepLayout layout) {
    switch (layout) {
        case DeepLayout::kRgb555:
            return 15;
        case DeepLayout::kRgb565:
            return 16;
        case DeepLayout::kBgr24:
            return 24;
        case DeepLayout::kNone:
            break;
    }
    return 0;
}

Result ValidateDeepHeader(const FlicHeader& header) {
    const DeepLayout layout = DeepLayoutOf(header);
    if (layout == DeepLayout::kNone) return RESULT_BAD_FORMAT;
    if (header.frames > kMaxFrames) return RESULT_BAD_FORMAT;
    // Needs the kNone test above, as DeepPixelBytes would count kNone as two bytes. 10000 x 10000
    // passes at two bytes a pixel (200,000,000) but not at three (300,000,000 against
    // 268,435,456).
    if (!WithinDeepBudget(header, layout)) return RESULT_BAD_FORMAT;
    return RESULT_SUCCESS;
}
