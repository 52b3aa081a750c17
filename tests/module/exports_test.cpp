// The built module as the host's loader sees it: its exported functions and its entry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "host/records.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

const std::string kModulePath = std::string(FLIC_BUILD_DIR) + "/libflicfilter.so";

// Names of the functions the module's dynamic symbol table defines.
std::set<std::string> DefinedFunctions(const std::string& path) {
    std::set<std::string> names;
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
        names.insert(name.substr(0, name.find('@')));
    }
    pclose(pipe);
    return names;
}

class Module {
  public:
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

TEST(ModuleExports, ExactlyTheEntryAndTheSixOperations) {
    const std::set<std::string> expected = {"DllMain",     "fltInfo",       "fltLoad",    "fltSave",
                                            "fltGetStamp", "fltDeletePage", "fltFreeData"};
    EXPECT_EQ(DefinedFunctions(kModulePath), expected);
}

TEST(ModuleExports, EntryAndFreeDataAnswerOne) {
    Module module;
    ASSERT_TRUE(module.ok()) << dlerror();
    auto dllMain = module.Find<int32_t (*)(void*, uint32_t, void*)>("DllMain");
    auto freeData = module.Find<int32_t (*)(FlicDecodeState*, uint32_t)>("fltFreeData");
    ASSERT_NE(dllMain, nullptr);
    ASSERT_NE(freeData, nullptr);
    // Load, unload, and the thread reasons of the loader.
    for (uint32_t reason : {1u, 0u, 2u, 3u}) EXPECT_EQ(dllMain(nullptr, reason, nullptr), 1);
    EXPECT_EQ(freeData(nullptr, 7), 1);
}

// The reading sequence through the loaded module: probe, then release the state it attached.
TEST(ModuleExports, InfoThenFreeDataThroughTheLoader) {
    Module module;
    ASSERT_TRUE(module.ok()) << dlerror();
    auto info = module.Find<int32_t (*)(InfoRequest*)>("fltInfo");
    auto freeData = module.Find<int32_t (*)(FlicDecodeState*, uint32_t)>("fltFreeData");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(freeData, nullptr);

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
    KernelClose(file);
    EXPECT_EQ(record.format, FORMAT_FLC);
    EXPECT_EQ(record.totalPages, 27);
    EXPECT_EQ(record.pageNumber, 5);
    ASSERT_NE(box.state(), nullptr);
    EXPECT_EQ(freeData(box.state(), 0), 1);
    EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
}

}  // namespace
}  // namespace flictest
