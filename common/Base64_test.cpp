#include "common/Base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, PadsShortFinalGroups) {
    struct Case { const char* text; const char* encoded; };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"user:secret", "dXNlcjpzZWNyZXQ="}}) {
        EXPECT_EQ(qv::Base64Encode(c.text), c.encoded) << c.text;
        char out[64];
        qv::Base64Encode(c.text, out);
        EXPECT_STREQ(out, c.encoded) << c.text;
    }
}

TEST(Base64, HighBytesEncodeAsUnsignedOctets) {
    EXPECT_EQ(qv::Base64Encode("\xff\xfe\x80"), "//6A");
    EXPECT_EQ(qv::Base64EncodedSize(4), 9u);
}

}  // namespace
