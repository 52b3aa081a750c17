#include "tools/hosting/module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#ifndef FLIC_MODULE_RELATIVE_DIR
#define FLIC_MODULE_RELATIVE_DIR "../lib"
#endif

namespace {

constexpr const char* kModuleFileName = "libflicfilter.so";

// The directory of the running program, from the system's own record of it; empty when that
// cannot be read. Neither the environment nor the current directory has a say: a module
// planted there must never be loaded.
std::string ExecutableDirectory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr || path[0] != '/') return "";
    *slash = '\0';
    return path[0] == '\0' ? "/" : path;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Beside the program (the build folder), else in the library folder of an installed tree
// (bin/flic and lib/libflicfilter.so).
std::string ModulePath(const std::string& directory) {
    const std::string beside = directory + "/" + kModuleFileName;
    if (IsFile(beside)) return beside;
    const std::string installed =
        directory + "/" + FLIC_MODULE_RELATIVE_DIR + "/" + kModuleFileName;
    if (IsFile(installed)) return installed;
    return beside;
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

    const std::string directory = ExecutableDirectory();
    if (directory.empty()) {
        *error = "cannot find the filter module: the program's own directory is unknown";
        return nullptr;
    }
    // An absolute path: dlopen searches nothing.
    const std::string path = ModulePath(directory);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = "cannot load the filter module " + path + ": " + (why ? why : "unknown reason");
        return nullptr;
    }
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
    library = handle;
    return &module;
}
