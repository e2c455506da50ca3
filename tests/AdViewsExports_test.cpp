// The advertising views exports of both engines as a host calls them: the
// host opens ADVIEWS.TXT of the application folder, reads its campaigns and
// closes the stream itself, also after a bad line.
#include <gtest/gtest.h>

#include <string>

#include "host/EngineLibrary.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// Makes the same calls on each engine. The application path must be set before the open, which
// looks for the file there and has to find it though its case differs. An entry call gives 1 for
// three quoted fields, -1 for a bad line and 0 at the end or for a null stream. Four lines yield
// three results: the line without quotes is passed over, and the one with two fields gives -1.
// Neither -1 nor 0 closes the stream, so the caller closes it once; closing null gives -1.
TEST(AdViewsExports, TheHostReadsTheCampaignsAndClosesTheStreamOnce) {
    for (const char* library : {quorvane::kWebEngine, quorvane::kStreamEngine}) {
        SCOPED_TRACE(library);
        qvtest::TempDir app;
        qvtest::WriteFile(app / "advIews.TXT", "\"/ads/a.gif /ads/b.gif\" \"/go/a\" \"Spring\"\r\n"
                                               "no quotes here\r\n"
                                               "\"/ads/c.gif\" \"/go/c\"\r\n"
                                               "\"/ads/d.gif\" \"/go/d\" \"Autumn\"\r\n");
        quorvane::EngineLibrary engine(library, qvtest::LibraryDir());
        ASSERT_TRUE(engine.ok()) << engine.error();
        engine->ZAN_InitApplicationPath(app.path().c_str());

        FILE* stream = engine->ZAN_OpenAdViewsDataFile();
        ASSERT_NE(nullptr, stream);
        char name[ZAN_ADVIEWS_NAME_SIZE], views[ZAN_ADVIEWS_URLS_SIZE], clicks[ZAN_ADVIEWS_URLS_SIZE];
        ASSERT_EQ(1, engine->ZAN_GetAdViewsEntry(stream, name, views, clicks));
        EXPECT_STREQ("Spring", name);
        EXPECT_STREQ("/ads/a.gif /ads/b.gif", views);
        EXPECT_STREQ("/go/a", clicks);
        EXPECT_EQ(-1, engine->ZAN_GetAdViewsEntry(stream, name, views, clicks)) << "two quoted fields";
        EXPECT_EQ(1, engine->ZAN_GetAdViewsEntry(stream, name, views, clicks)) << "the stream is still open";
        EXPECT_STREQ("Autumn", name);
        EXPECT_EQ(0, engine->ZAN_GetAdViewsEntry(stream, name, views, clicks));
        EXPECT_EQ(0, engine->ZAN_CloseAdViewsDataFile(stream));
        EXPECT_EQ(-1, engine->ZAN_CloseAdViewsDataFile(nullptr));
        EXPECT_EQ(0, engine->ZAN_GetAdViewsEntry(nullptr, name, views, clicks));
    }
}

}  // namespace
