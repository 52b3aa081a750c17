/*
 * Opens the filter module's shared library beside the running executable and hands out a table of
 * its function pointers. LoadFilterModule builds the path, opens the library and resolves the
 * exports in turn, giving up at the first one missing. After one success, later calls return the
 * same table.
 */
#include "tools/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr const char* kModuleFileName = "libflicfilter.so";

std::string ExecutableDirectory() {
    char path[4096];
    // readlink writes no end mark, hence the byte held back here and the mark set below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ".";
    *slash = '\0';
    // For `/flic` the cut at the slash leaves an empty string, which stands for the root folder.
    return path[0] == '\0' ? "/" : path;
}

// dlsym hands back an object pointer; copying its bits is the portable way to a function
// pointer.
template <typename Fn>
bool Resolve(void* library, const char* name, Fn* out, std::string* error) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        *error = std::string("the filter module has no export ") + name;
        return false;
    }
    static_assert(sizeof(Fn) == sizeof(symbol));
    std::memcpy(out, &symbol, sizeof(symbol));
    return true;
}

}  // namespace

const FilterModule* LoadFilterModule(std::string* error) {
    static FilterModule module;
    static void* library = nullptr;
    if (library != nullptr) return &module;

    const std::string path = ExecutableDirectory() + "/" + kModuleFileName;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = "cannot load the filter module " + path + ": " + (why ? why : "unknown reason");
        return nullptr;
    }
    // Filled on the side and copied to the static table only when complete, so a failed attempt
    // leaves `library` null and the next call tries again.
    FilterModule resolved;
    if (!Resolve(handle, "fltInfo", &resolved.info, error) ||
        !Resolve(handle, "fltLoad", &resolved.load, error) ||
        !Resolve(handle, "fltSave", &resolved.save, error) ||
        !Resolve(handle, "fltGetStamp", &resolved.getStamp, error) ||
        !Resolve(handle, "fltDeletePage", &resolved.deletePage, error) ||
        !Resolve(handle, "fltFreeData", &resolved.freeData, error)) {
        dlclose(handle);
        return nullptr;
    }
    module = resolved;
    // The library stays open from here on, which keeps the pointers in the table valid.
    library = handle;
    return &module;
}
