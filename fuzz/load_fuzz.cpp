// Loads the pages of an arbitrary file in an order the input chooses and checks every picture
// against the same page loaded in file order: a page shows the same picture and palette however
// the host got there (forward steps, a restart from the first frame, a fresh state). The stamp
// is read too, for its bounds.
#include "fuzz/fuzz_host.h"

namespace {

using flicfuzz::Expect;
using flicfuzz::Page;
using flicfuzz::Reader;

// Options at the end of the input: loads in the chosen order (up to 15), the order's seed.
constexpr size_t kOptionBytes = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > flicfuzz::kMaxInputBytes) return 0;
    flicfuzz::UseMemoryFiles();
    const flicfuzz::Input input(data, size, kOptionBytes);
    const flicfuzz::LiveCheck live;
    flicfuzz::PutFile(input.file());

    int32_t total = 0;
    const std::vector<Page> inOrder = flicfuzz::LoadInOrder(&total);
    const int32_t known = static_cast<int32_t>(inOrder.size());
    if (known > 0) {
        Reader reader;
        Expect(reader.ok(), "a file that loaded no longer probes");
        const uint32_t loads = input.Option(0) % 16;
        uint32_t state = input.Option(1) * 2654435761u + 1;
        for (uint32_t k = 0; k < loads; ++k) {
            state = state * 1664525u + 1013904223u;
            // Pages that loaded in order, and now and then the last page (asked for as 0).
            const uint32_t pick = (state >> 8) % static_cast<uint32_t>(known + 1);
            const bool last = pick == static_cast<uint32_t>(known);
            if (last && known != total) continue;
            const int32_t page = last ? known : static_cast<int32_t>(pick) + 1;
            const Page got = reader.Load(last ? 0 : page);
            Expect(got.result == 1, "a page that loaded in order fails in another order");
            Expect(got == inOrder[static_cast<size_t>(page - 1)],
                   "a page loads to another picture or palette in another order");
        }
        // A fresh state straight to one page: every frame before it replayed at once.
        Reader fresh;
        const int32_t page = static_cast<int32_t>(state % static_cast<uint32_t>(known)) + 1;
        const Page got = fresh.Load(page);
        Expect(got.result == 1 && got == inOrder[static_cast<size_t>(page - 1)],
               "a page loaded from a fresh state differs from the page loaded in order");
    }

    BitmapRecord stamp;
    std::memset(&stamp, 0, sizeof(stamp));
    StampRequest stampRequest{flicfuzz::kFileName, &stamp};
    if (fltGetStamp(&stampRequest) == 1) {
        // Its size and pixels are checked by the stamp target; here only that it holds some.
        Expect(stamp.width > 0 && stamp.height > 0, "an empty stamp");
    }
    KernelFreeBitmap(&stamp);
    return 0;
}
