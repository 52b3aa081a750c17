// Every header of the test host, included together: one name means one thing across them.
#include <gtest/gtest.h>

#include "tests/support/container_fixtures.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/encode_host.h"
#include "tests/support/kernel_bitmaps.h"
#include "tests/support/stamps_fixtures.h"
#include "tests/support/test_support.h"

namespace {

TEST(TestSupportHeaders, IncludeTogether) {
    // The fixture's own failure is no result the module gives.
    EXPECT_NE(flictest::kFixtureFailed, RESULT_SUCCESS);
    EXPECT_GT(flictest::kFixtureFailed, RESULT_DELTA_TOO_LARGE);
    const flictest::Bytes bytes(3, 0xAF);
    EXPECT_EQ(flictest::HeaderOf(bytes).frames, 0) << "bytes past a short file read as zero";
}

}  // namespace
