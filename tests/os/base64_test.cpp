/*
 * Checks that encoding and then decoding gives back the same bytes, and that malformed text yields
 * no value.
 */
#include "platform/os/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Base64, Base64HandlesEveryPaddingAndRefusesMalformedText) {
  for (const std::string& bytes :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xfe\xff", 3)}) {
    auto back = os::base64Decode(os::base64Encode(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
  }
  // Four bytes leave one alone in the last group, hence two padding signs.
  EXPECT_EQ(os::base64Encode("foob"), "Zm9vYg==");
  for (const char* bad : {"Zm9", "Zm=v", "Zm9v!A==", "=Zm9"}) EXPECT_FALSE(os::base64Decode(bad)) << bad;
}

}  // namespace
