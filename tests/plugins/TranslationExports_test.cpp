// The translation forwarders as the host sees them: present in the web
// engine, absent from the streaming-media engine, and answering 0 while no
// plug-in is loaded.
#include <gtest/gtest.h>

#include "host/EngineLibrary.h"
#include "tests/support/RunProgram.h"

namespace {

using quorvane::EngineLibrary;

TEST(TranslationExports, WebEngineForwardersAnswerZeroWithoutPlugin) {
    EngineLibrary web(quorvane::kWebEngine, qvtest::LibraryDir());
    ASSERT_TRUE(web.ok()) << web.error();
    auto initialize = web->ZanXltInitialize;
    auto open = web->ZanXltOpenSession;
    auto translate = web->ZanXltTranslate;
    auto close = web->ZanXltCloseSession;
    auto terminate = web->ZanXltTerminate;
    // The entries are function pointers, so a missing one has to end the test here; calling it
    // below would crash.
    ASSERT_TRUE(initialize && open && translate && close && terminate);
    ZanRecord record{};
    EXPECT_EQ(0, initialize());
    EXPECT_EQ(0, open("Catalogue"));
    // Null arguments must get the same 0 as real ones: the forwarder has to answer without reading
    // the profile or the record.
    EXPECT_EQ(0, open(nullptr));
    EXPECT_EQ(0, translate(1, &record));
    EXPECT_EQ(0, translate(1, nullptr));
    EXPECT_EQ(0, close(1));
    EXPECT_EQ(0, terminate());
}

// The check of ok() comes first, so that a library that failed to load is not mistaken for one
// that loaded and lacks the five names.
TEST(TranslationExports, StreamEngineHasNoForwarders) {
    EngineLibrary stream(quorvane::kStreamEngine, qvtest::LibraryDir());
    ASSERT_TRUE(stream.ok()) << stream.error();
    EXPECT_EQ(nullptr, stream->ZanXltInitialize);
    EXPECT_EQ(nullptr, stream->ZanXltOpenSession);
    EXPECT_EQ(nullptr, stream->ZanXltTranslate);
    EXPECT_EQ(nullptr, stream->ZanXltCloseSession);
    EXPECT_EQ(nullptr, stream->ZanXltTerminate);
}

}  // namespace
