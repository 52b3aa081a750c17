// flic create, append, insert and replace: pages written through fltSave.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container/bytes.h"
#include "container/layouts.h"
#include "host/owners.h"
#include "tools/commands.h"
#include "tools/host_bitmap.h"
#include "tools/image.h"
#include "tools/options.h"
#include "tools/page_reader.h"
#include "tools/report.h"
#include "tools/save_host.h"

namespace {

// An image read from a PNG, and the kernel bitmap made from it.
struct PageImage {
    std::string path;
    IndexedImage image;
    ImageBitmap bitmap;
};

// Reads the image and builds its bitmap; prints how a true-colour image was reduced.
bool LoadPageImage(const std::string& path, PageImage* out) {
    out->path = path;
    std::string note;
    std::string error;
    if (!LoadIndexedImage(path, &out->image, &note, &error)) {
        Fail(path, error);
        return false;
    }
    if (!note.empty()) Note(note);
    const Result r = out->bitmap.Build(out->image);
    if (r != RESULT_SUCCESS) {
        FailResult(path, "cannot make a kernel bitmap of the image", r);
        return false;
    }
    return true;
}

std::string SizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The module scales a page of another size itself; say so before it happens.
void NoteScaling(const PageImage& page, uint32_t width, uint32_t height) {
    if (page.image.width == width && page.image.height == height) return;
    Note(page.path + " is " + SizeText(page.image.width, page.image.height) +
         ", the animation is " + SizeText(width, height) +
         ": the filter module scales it to the animation's size");
}

// What fltInfo says about a file that is to be changed.
struct Target {
    int32_t pages = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The file must exist and be an FLC file the module accepts; otherwise a message is printed.
bool ProbeTarget(const FilterModule& module, const std::string& path, Target* target) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        Fail(path, "does not exist (make it with 'flic create')");
        return false;
    }
    PageReader reader(module);
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS) {
        FailResult(path, "cannot read", r);
        return false;
    }
    if (reader.info().format != FORMAT_FLC) {
        Fail(path, "is an FLI file; only FLC files can be changed");
        return false;
    }
    target->pages = reader.info().totalPages;
    target->width = static_cast<uint32_t>(reader.info().width);
    target->height = static_cast<uint32_t>(reader.info().height);
    return true;
}

bool Save(const FilterModule& module, const std::string& target, const SaveOrder& order,
          const std::string& what) {
    const Result r = SaveThroughModule(module, order);
    if (r != RESULT_SUCCESS) {
        FailResult(target, "cannot " + what, r);
        return false;
    }
    return true;
}

// The module writes speed 0 into a new file; the delay is the tool's own edit of the header.
bool SetSpeed(const std::string& path, uint32_t speed) {
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE));
    if (!file.ok()) {
        FailResult(path, "cannot open to set the speed", RESULT_OPEN_FAILED);
        return false;
    }
    constexpr auto kSpeedOffset = static_cast<int32_t>(offsetof(FlicHeader, speed));
    if (KernelSeek(file.get(), kSpeedOffset, KERNEL_SEEK_SET) != kSpeedOffset) {
        FailResult(path, "cannot set the speed", RESULT_SEEK_FAILED);
        return false;
    }
    uint8_t field[sizeof(uint32_t)];
    StoreU32(field, speed);
    if (KernelWrite(file.get(), field, sizeof(field)) != static_cast<int32_t>(sizeof(field))) {
        FailResult(path, "cannot set the speed", RESULT_WRITE_FAILED);
        return false;
    }
    return true;
}

// Parses FILE PAGE IMAGE for insert and replace.
bool ParsePageEdit(const char* command, const Args& args, Arguments* parsed, int64_t* page,
                   int* status) {
    std::string error;
    if (!ParseArguments(args, {{"stamp", false}}, parsed, &error)) {
        *status = UsageError(command, error);
        return false;
    }
    if (parsed->positional.size() != 3) {
        *status = UsageError(command, "expected FILE, PAGE and IMAGE");
        return false;
    }
    if (!ParseInteger(parsed->positional[1], 1, INT32_MAX, page)) {
        *status = UsageError(
            command, "PAGE must be a page number from 1, not '" + parsed->positional[1] + "'");
        return false;
    }
    return true;
}

// insert and replace: one page written at PAGE with the given save flags.
int RunPageEdit(const char* command, const Args& args, uint32_t saveFlags) {
    Arguments parsed;
    int64_t page = 0;
    int status = kExitOk;
    if (!ParsePageEdit(command, args, &parsed, &page, &status)) return status;
    const std::string& path = parsed.positional[0];
    const bool inserting = saveFlags == SAVE_FLAGS_INSERT;

    std::string error;
    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return Fail("flic", error);
    Target target;
    if (!ProbeTarget(*module, path, &target)) return kExitFailure;
    const int64_t lastAllowed = inserting ? target.pages + 1 : target.pages;
    if (page > lastAllowed) {
        return Fail(path, "has " + std::to_string(target.pages) + " pages; cannot " + command +
                              (inserting ? " before page " : " page ") + std::to_string(page));
    }
    PageImage image;
    if (!LoadPageImage(parsed.positional[2], &image)) return kExitFailure;
    NoteScaling(image, target.width, target.height);
    bool stamp = parsed.Has("stamp");
    if (stamp && page != 1) {
        Note("--stamp only gives page 1 a postage stamp; ignored for page " + std::to_string(page));
        stamp = false;
    }

    SaveOrder order;
    order.fileName = path.c_str();
    order.bitmap = image.bitmap.get();
    order.saveFlags = saveFlags;
    order.pageNumber = static_cast<int32_t>(page);
    order.stampSource = stamp ? image.bitmap.get() : nullptr;
    const std::string what =
        std::string(command) + (inserting ? " before page " : " page ") + std::to_string(page);
    if (!Save(*module, path, order, what)) return kExitFailure;
    if (inserting) {
        std::printf("%s: inserted %s as page %lld\n", path.c_str(), image.path.c_str(),
                    static_cast<long long>(page));
    } else {
        std::printf("%s: replaced page %lld with %s\n", path.c_str(), static_cast<long long>(page),
                    image.path.c_str());
    }
    return kExitOk;
}

}  // namespace

int RunCreate(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"stamp", false}, {"speed", true}}, &parsed, &error)) {
        return UsageError("create", error);
    }
    if (parsed.positional.size() < 2) {
        return UsageError("create", "expected OUT.flc and at least one IMAGE");
    }
    int64_t speed = -1;
    if (const std::string* text = parsed.Value("speed")) {
        if (!ParseInteger(*text, 0, INT32_MAX, &speed)) {
            return UsageError("create",
                              "--speed wants milliseconds (0 or more), not '" + *text + "'");
        }
    }
    const std::string& path = parsed.positional[0];

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return Fail("flic", error);

    const size_t count = parsed.positional.size() - 1;
    std::vector<PageImage> pages(count);
    for (size_t i = 0; i < count; ++i) {
        if (!LoadPageImage(parsed.positional[i + 1], &pages[i])) return kExitFailure;
    }

    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (!std::filesystem::is_regular_file(path, ec)) {
            return Fail(path, "exists and is not a file; not replaced");
        }
        if (!std::filesystem::remove(path, ec)) {
            return Fail(path, "cannot remove the existing file: " + ec.message());
        }
        Note(path + " existed and is replaced");
    }

    const uint32_t width = pages[0].image.width;
    const uint32_t height = pages[0].image.height;
    SaveOrder first;
    first.fileName = path.c_str();
    first.bitmap = pages[0].bitmap.get();
    first.pageNumber = 1;
    first.stampSource = parsed.Has("stamp") ? pages[0].bitmap.get() : nullptr;
    if (!Save(*module, path, first, "write page 1 from " + pages[0].path)) return kExitFailure;

    for (size_t i = 1; i < count; ++i) {
        NoteScaling(pages[i], width, height);
        SaveOrder next;
        next.fileName = path.c_str();
        next.bitmap = pages[i].bitmap.get();
        next.flags = SAVE_FLAG_APPEND;
        next.pageNumber = static_cast<int32_t>(i + 1);
        if (!Save(*module, path, next,
                  "append page " + std::to_string(i + 1) + " from " + pages[i].path)) {
            return kExitFailure;
        }
    }
    if (speed >= 0 && !SetSpeed(path, static_cast<uint32_t>(speed))) return kExitFailure;
    std::printf("%s: created with %zu page%s of %s%s\n", path.c_str(), count, count == 1 ? "" : "s",
                SizeText(width, height).c_str(),
                parsed.Has("stamp") ? ", with a postage stamp" : "");
    return kExitOk;
}

int RunAppend(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {}, &parsed, &error)) return UsageError("append", error);
    if (parsed.positional.size() != 2) return UsageError("append", "expected FILE and IMAGE");
    const std::string& path = parsed.positional[0];

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return Fail("flic", error);
    Target target;
    if (!ProbeTarget(*module, path, &target)) return kExitFailure;
    PageImage image;
    if (!LoadPageImage(parsed.positional[1], &image)) return kExitFailure;
    NoteScaling(image, target.width, target.height);

    SaveOrder order;
    order.fileName = path.c_str();
    order.bitmap = image.bitmap.get();
    order.flags = SAVE_FLAG_APPEND;
    order.pageNumber = target.pages + 1;
    if (!Save(*module, path, order, "append " + image.path)) return kExitFailure;
    std::printf("%s: appended %s as page %d\n", path.c_str(), image.path.c_str(), target.pages + 1);
    return kExitOk;
}

int RunInsert(const Args& args) {
    return RunPageEdit("insert", args, SAVE_FLAGS_INSERT);
}

int RunReplace(const Args& args) {
    return RunPageEdit("replace", args, SAVE_FLAGS_REPLACE);
}
