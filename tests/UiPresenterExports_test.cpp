// The C interface of a library's windows across a real dlopen: a small test
// library opens a modal dialog on one thread while the test, on another,
// reads it through QVUI_DescribeWindow and drives it through QVUI_PostInput.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvm/UiPresenter.h"
#include "tests/support/TempDir.h"

namespace {

// The library's callbacks fill this on the dialog's thread while the test reads it on its own. The
// window ids are atomic because the test polls opened while the dialog is still running, and 0
// stands for "not yet". The vector of refusals needs the mutex instead.
struct Seen {
    std::atomic<uint32_t> opened{0};
    std::atomic<uint32_t> closed{0};
    std::mutex mutex;
    std::vector<std::string> refusals;
};

class UiPresenterExports : public ::testing::Test {
protected:
    void SetUp() override {
        library = dlopen((qvtest::TestPluginDir() + "/libqv_ui_test_library.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, library) << dlerror();
        Bind(setPresenter, "QVUI_SetPresenter");
        Bind(describe, "QVUI_DescribeWindow");
        Bind(postInput, "QVUI_PostInput");
        Bind(pump, "QVUI_Pump");
        Bind(askName, "UiTestLibrary_AskName");
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at a failed dlopen, so both pointers may still be
        // null. The presenter is cleared first because setPresenter points into the library that
        // dlclose may unmap.
        if (setPresenter) setPresenter(nullptr);
        if (library) dlclose(library);
    }
    // F is deduced from the member's own declaration, so the cast always matches the signature in
    // the header. A failed ASSERT here returns from Bind alone: SetUp goes on to the next name,
    // and the fatal failure keeps the test body from running.
    template <typename F>
    void Bind(F*& f, const char* name) {
        f = reinterpret_cast<F*>(dlsym(library, name));
        ASSERT_NE(nullptr, f) << name;
    }
    // Waits (really: the dialog runs on another thread) until done holds.
    static bool WaitFor(const std::function<bool()>& done) {
        // At most 1000 sleeps of 10 ms, so about ten seconds. The last call of done() decides the
        // answer, so a condition that comes true during the final sleep still counts.
        for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }

    void* library = nullptr;
    decltype(&QVUI_SetPresenter) setPresenter = nullptr;
    decltype(&QVUI_DescribeWindow) describe = nullptr;
    decltype(&QVUI_PostInput) postInput = nullptr;
    decltype(&QVUI_Pump) pump = nullptr;
    int32_t (*askName)(char*, uint32_t) = nullptr;
};

TEST_F(UiPresenterExports, ADialogOnOneThreadIsDrivenFromAnotherAndReturnsTheScriptsResult) {
    Seen seen;
    QVUI_PresenterCallbacks callbacks{};
    callbacks.context = &seen;
    // Lambdas without captures convert to plain C function pointers, so Seen has to travel through
    // the context pointer.
    callbacks.opened = [](void* c, uint32_t w) { static_cast<Seen*>(c)->opened = w; };
    callbacks.closed = [](void* c, uint32_t w) { static_cast<Seen*>(c)->closed = w; };
    callbacks.refused = [](void* c, uint32_t, int32_t control, const char* action, const char* reason) {
        Seen* s = static_cast<Seen*>(c);
        std::lock_guard lock(s->mutex);
        s->refusals.push_back(std::to_string(control) + " " + action + ": " + reason);
    };
    ASSERT_EQ(1, setPresenter(&callbacks));

    // The buffer goes both ways: "Bob" is the text the edit starts with, and the accepted text
    // comes back in it.
    char name[32] = "Bob";
    int32_t result = 0;
    std::thread dialogThread([&] { result = askName(name, sizeof name); });
    ASSERT_TRUE(WaitFor([&] { return seen.opened != 0; }));
    const uint32_t window = seen.opened;

    char text[2048];
    int32_t length = describe(window, 0, text, sizeof text);
    ASSERT_GT(length, 0);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(text));
    EXPECT_NE(nullptr, std::strstr(text, "dialog 500 \"Name\" modal\n  1001 edit \"Bob\" limit 10\n")) << text;
    char small[8];
    // The answer does not depend on the buffer's size: 8 bytes receive 7 characters and the
    // terminator, while the full length is still returned.
    EXPECT_EQ(length, describe(window, 0, small, sizeof small)) << "the whole length, the text cut";
    EXPECT_EQ(7u, std::strlen(small));
    // Format 1 gives the same window as JSON, where 0 gave indented lines.
    ASSERT_GT(describe(window, 1, text, sizeof text), 0);
    EXPECT_NE(nullptr, std::strstr(text, "\"id\":1001,\"kind\":\"edit\",\"text\":\"Bob\"")) << text;

    // A result of 1 only means that the input was accepted for delivery. That control 4242 does
    // not exist comes out later, through the refused callback.
    EXPECT_EQ(1, postInput(window, 4242, "click", ""));  // refused on the dialog's thread
    EXPECT_EQ(1, postInput(window, 1001, "type", "Alice and friends"));
    // With control 0 the button is named by its label.
    EXPECT_EQ(1, postInput(window, 0, "press", "OK"));
    // The dialog's thread writes result and name without a lock, so neither may be read before the
    // join.
    dialogThread.join();
    EXPECT_EQ(1, result);
    EXPECT_STREQ("Alice and ", name) << "typed text is cut at the edit's limit";
    EXPECT_EQ(window, seen.closed.load());
    {
        std::lock_guard lock(seen.mutex);
        ASSERT_EQ(1u, seen.refusals.size());
        EXPECT_EQ("4242 click: the window has no control 4242", seen.refusals[0]);
    }
    // The window is gone: nothing to describe.
    EXPECT_EQ(-1, describe(window, 0, text, sizeof text));
    // The buffer still held the JSON from above, so an empty string shows that a failed call
    // clears it.
    EXPECT_STREQ("", text);
    // This thread may pump the library now that its dialog thread is done.
    EXPECT_GE(pump(0), 0);
}

TEST_F(UiPresenterExports, APresenterThatGivesUpEndsTheDialogWithoutAResult) {
    QVUI_PresenterCallbacks callbacks{};
    // The dialog runs on the test's own thread here, so nobody else can post input: the 2 answered
    // by idle is what ends it.
    callbacks.idle = [](void*) -> int32_t { return 2; };
    ASSERT_EQ(1, setPresenter(&callbacks));
    char name[8] = "x";
    EXPECT_EQ(-1, askName(name, sizeof name));
    EXPECT_STREQ("x", name);
    EXPECT_EQ(0, postInput(1, 1001, nullptr, "x")) << "no action";
}

}  // namespace
