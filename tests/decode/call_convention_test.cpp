// The declared calling convention holds whatever the host's compiler defaults to.
#include <gtest/gtest.h>

#include <string>

#include "host/result.h"
#include "tests/decode/callee_pops_host.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// LoadPage supplies the reference pixels; the other host must get the same ones through its own
// calls and row callback.
TEST(CallingConvention, CalleePopsHostLoadsThePagesOfThisHost) {
    const std::string path = SamplePath("pillow_2422.flc");
    for (int32_t page : {1, 5, 27}) {
        const LoadedPage expected = LoadPage(path, page);
        ASSERT_EQ(expected.result, RESULT_SUCCESS);
        Bytes pixels(expected.pixels.size() + 16, 0);
        int32_t rows = 0;
        // Only plain pointers and integers cross over, since that host cannot use the standard
        // library.
        EXPECT_EQ(CalleePopsHostLoad(path.c_str(), page, pixels.data(),
                                     static_cast<uint32_t>(pixels.size()), &rows),
                  RESULT_SUCCESS);
        EXPECT_EQ(rows, 200) << "page " << page;
        // Vectors of different length never compare equal, so the 16 spare bytes go first.
        pixels.resize(expected.pixels.size());
        EXPECT_EQ(pixels, expected.pixels) << "page " << page;
    }
}

}  // namespace
}  // namespace flictest
