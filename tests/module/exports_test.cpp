// The built module as the host's loader sees it: its exported functions and its entry.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "host/records.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

#if defined(_WIN32)
// Loads the built module through the platform's own loader and checks what it exports and how
// those exports answer. Each platform has its own Module class with the same ok() and Find(), so
// the shared tests below compile for both; Windows adds lookup by ordinal, the other branch reads
// the symbol table with nm. A test must check ok() before finding functions, and the pointers it
// gets are valid only while its Module lives.
const std::string kModulePath = std::string(FLIC_BUILD_DIR) + "/flicfilter.dll";

// The module loaded the way a host's loader does it; exports found by name or by ordinal.
class Module {
  public:
    Module() : handle_(LoadLibraryA(kModulePath.c_str())) {}
    ~Module() {
        if (handle_ != nullptr) FreeLibrary(handle_);
    }
    // A copy would release the same handle a second time in its destructor.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool ok() const { return handle_ != nullptr; }
    template <typename F>
    F Find(const char* name) const {
        // Nothing checks F against the export, so the signature and calling convention given by
        // the caller must match it. An unknown name gives null.
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
    }
    void* FindOrdinal(uint16_t ordinal) const {
        // The macro puts the number where the name pointer would be; GetProcAddress takes a value
        // that fits in the low 16 bits as an ordinal.
        return reinterpret_cast<void*>(GetProcAddress(handle_, MAKEINTRESOURCEA(ordinal)));
    }
    void* FindName(const char* name) const {
        return reinterpret_cast<void*>(GetProcAddress(handle_, name));
    }

  private:
    HMODULE handle_;
};

std::string LoadError() {
    // Must run before another system call on this thread replaces the error code.
    return "LoadLibrary failed with " + std::to_string(GetLastError());
}
#else
const std::string kModulePath = std::string(FLIC_BUILD_DIR) + "/libflicfilter.so";

// Names of the functions the module's dynamic symbol table defines.
std::set<std::string> DefinedFunctions(const std::string& path) {
    std::set<std::string> names;
    // Imported symbols are left out, and the quotes keep a path with spaces whole. Error output is
    // dropped, so a failing nm shows up as an empty set.
    const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name)) continue;
        // Text symbols: global, weak, or indirect functions.
        if (type != "T" && type != "W" && type != "i") continue;
        // Cuts off a symbol version: "name@@V1" becomes "name". Without an @ the search gives npos
        // and the whole name is kept.
        names.insert(name.substr(0, name.find('@')));
    }
    pclose(pipe);
    return names;
}

class Module {
  public:
    // RTLD_NOW resolves every function at load, so a missing one makes ok() false rather than
    // ending a later call; RTLD_LOCAL keeps the exports from serving other libraries' lookups.
    Module() : handle_(dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Module() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool ok() const { return handle_ != nullptr; }
    template <typename F>
    F Find(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }

  private:
    void* handle_;
};

std::string LoadError() {
    // dlerror clears the message as it returns it, so it is read once and kept.
    const char* why = dlerror();
    return why != nullptr ? why : "dlopen failed";
}
#endif

#if !defined(_WIN32)
TEST(ModuleExports, ExactlyTheEntryAndTheSixOperations) {
    // Comparing whole sets catches a helper that leaks out as well as an operation that is
    // missing.
    const std::set<std::string> expected = {"DllMain",     "fltInfo",       "fltLoad",    "fltSave",
                                            "fltGetStamp", "fltDeletePage", "fltFreeData"};
    EXPECT_EQ(DefinedFunctions(kModulePath), expected);
}
#else
// Hosts reach the operations by ordinal: each ordinal must lead to the function of its name.
TEST(ModuleExports, OrdinalsLeadToTheNamedFunctions) {
    Module module;
    ASSERT_TRUE(module.ok()) << LoadError();
    const struct {
        uint16_t ordinal;
        const char* name;
    } exports[] = {{1, "DllMain"},      {100, "fltInfo"},     {101, "fltLoad"},
                   {102, "fltSave"},    {103, "fltGetStamp"}, {104, "fltDeletePage"},
                   {105, "fltFreeData"}};
    for (const auto& e : exports) {
        void* byName = module.FindName(e.name);
        // Checked first because two failed lookups are both null and would pass as equal below.
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(module.FindOrdinal(e.ordinal), byName) << e.name << " @" << e.ordinal;
    }
    // Between the entry and the operations, and past them, there is nothing.
    for (uint16_t ordinal : {2, 50, 99, 106}) {
        EXPECT_EQ(module.FindOrdinal(ordinal), nullptr) << "@" << ordinal;
    }
}
#endif

TEST(ModuleExports, EntryAndFreeDataAnswerOne) {
    Module module;
    ASSERT_TRUE(module.ok()) << LoadError();
    auto dllMain = module.Find<int32_t(FLIC_ENTRY_CALL*)(void*, uint32_t, void*)>("DllMain");
    auto freeData = module.Find<int32_t(FLIC_CALL*)(FlicDecodeState*, uint32_t)>("fltFreeData");
    ASSERT_NE(dllMain, nullptr);
    ASSERT_NE(freeData, nullptr);
    // Load, unload, and the thread reasons of the loader.
    for (uint32_t reason : {1u, 0u, 2u, 3u}) EXPECT_EQ(dllMain(nullptr, reason, nullptr), 1);
    // Freeing with no state attached is a valid call and also answers 1.
    EXPECT_EQ(freeData(nullptr, 7), 1);
}

// The reading sequence through the loaded module: probe, then release the state it attached.
TEST(ModuleExports, InfoThenFreeDataThroughTheLoader) {
    Module module;
    ASSERT_TRUE(module.ok()) << LoadError();
    auto info = module.Find<int32_t(FLIC_CALL*)(InfoRequest*)>("fltInfo");
    auto freeData = module.Find<int32_t(FLIC_CALL*)(FlicDecodeState*, uint32_t)>("fltFreeData");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(freeData, nullptr);

    // Taken before the file is opened, so the last check covers both the handle and the state.
    const KernelLiveCounts before = LiveCounts();
    const std::string path = SamplePath("pillow_2422.flc");
    const int32_t file = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    ASSERT_GE(file, 0);
    HolderBox box;
    FileInfoRecord record{};
    InfoRequest request{};
    request.fileHandle = file;
    request.fileInfo = &record;
    request.pageNumber = 5;
    request.holder = &box.holder;
    EXPECT_EQ(info(&request), 1);
    // The file is closed before the state is freed: releasing the state must not need the handle.
    KernelClose(file);
    EXPECT_EQ(record.format, FORMAT_FLC);
    EXPECT_EQ(record.totalPages, 27);
    EXPECT_EQ(record.pageNumber, 5);
    ASSERT_NE(box.state(), nullptr);
    // The state goes back through the module's own function; if it kept anything, the live counts
    // below would differ.
    EXPECT_EQ(freeData(box.state(), 0), 1);
    EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
}

}  // namespace
}  // namespace flictest
