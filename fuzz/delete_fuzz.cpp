// Deletes a page, chosen by the input, from an arbitrary file and checks the file afterwards:
// unchanged after a failure; one page fewer after a success, every other page that loaded
// before still showing the same picture.
#include "fuzz/edit_check.h"

namespace {

// Options at the end of the input: the page (-2 .. 17).
constexpr size_t kOptionBytes = 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > flicfuzz::kMaxInputBytes) return 0;
    flicfuzz::UseMemoryFiles();
    const flicfuzz::Input input(data, size, kOptionBytes);
    const flicfuzz::LiveCheck live;
    flicfuzz::PutFile(input.file());

    int32_t total = 0;
    std::vector<flicfuzz::Page> before = flicfuzz::LoadInOrder(&total);
    const int32_t page = static_cast<int32_t>(input.Option(0) % 20) - 2;
    DeletePageRequest request{flicfuzz::kFileName, page};
    const int32_t result = fltDeletePage(&request);

    flicfuzz::EditedFile expected;
    if (total >= 1 && (total == 1 || page >= 1)) {
        // The only page goes whatever was asked; a page past the end is the last.
        const int32_t gone = total == 1 ? 1 : std::min(page, total);
        expected.pages = total - 1;
        expected.show = flicfuzz::Known(std::move(before), total);
        expected.show.erase(expected.show.begin() + (gone - 1));
    } else if (result == 1) {
        // Nothing a caller can rely on was promised for the file; its shape is not checked.
        return 0;
    }
    flicfuzz::CheckEdit(input.file(), result, expected, flicfuzz::kCheckFailedDeleteLeavesFile);
    return 0;
}
