// The built module loaded at run time, the way a host's loader does it: libflicfilter.so with
// dlopen, or flicfilter.dll with LoadLibrary on Windows.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace flictest {

// Owns one load of the module. The destructor gives the handle back, so pointers obtained from
// Symbol must not be used once the object is gone.
class LoadedModule {
  public:
#if defined(_WIN32)
    LoadedModule() : handle_(LoadLibraryA(Path().c_str())) {
        if (handle_ == nullptr)
            error_ = "LoadLibrary failed with " + std::to_string(GetLastError());
    }
    ~LoadedModule() {
        if (handle_ != nullptr) FreeLibrary(handle_);
    }
    void* Symbol(const char* name) const {
        return reinterpret_cast<void*>(GetProcAddress(handle_, name));
    }
    static std::string Path() {
        return std::string(FLIC_BUILD_DIR) + "/flicfilter.dll";
    }
#else
    // RTLD_NOW resolves the module's undefined symbols during the load, so a missing one fails
    // here and not at a later call.
    LoadedModule() : handle_(dlopen(Path().c_str(), RTLD_NOW | RTLD_LOCAL)) {
        // dlerror clears its message when read, so it is called once and the pointer kept.
        const char* why = handle_ == nullptr ? dlerror() : nullptr;
        if (handle_ == nullptr) error_ = why != nullptr ? why : "dlopen failed";
    }
    ~LoadedModule() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    // Call it only when ok() is true: on glibc a null handle means RTLD_DEFAULT and would search
    // the symbols of the whole process.
    void* Symbol(const char* name) const {
        return dlsym(handle_, name);
    }
    static std::string Path() {
        return std::string(FLIC_BUILD_DIR) + "/libflicfilter.so";
    }
#endif
    // A copy would release the same handle a second time.
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool ok() const {
        return handle_ != nullptr;
    }
    // Why loading failed.
    const std::string& error() const {
        return error_;
    }

  private:
#if defined(_WIN32)
    HMODULE handle_;
#else
    void* handle_;
#endif
    std::string error_;
};

}  // namespace flictest
