#include <gtest/gtest.h>

#include "utils/types.hpp"

namespace oru {
namespace {

TEST(RangeText, StoredForm) {
    EXPECT_EQ(range_to_json({5, 10}), R"({"min":5.0,"max":10.0})");
}

}  // namespace
}  // namespace oru
