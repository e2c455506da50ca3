#include "cartridge/dialogs/MonitorTypePage.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/FilePage.h"
#include "cartridge/dialogs/PerfDataPage.h"
#include "cartridge/dialogs/UrlPage.h"

namespace {

using namespace qv::ui;
using namespace qvm;

class TwoOpenPagesTest : public qvmtest::DetailPageTest {
protected:
    std::unique_ptr<Dialog> Open(int resource, void (*procedure)(Dialog&), MonitorProfile& on) {
        auto page = std::make_unique<Dialog>(resource, "");
        procedure(*page);
        EXPECT_TRUE(page->Create(&host, reinterpret_cast<intptr_t>(&on)));
        return page;
    }
};

// Two sheets open at once, each with a page of the same kind on its own
// profile: what one page keeps between its opening and its save (the
// login, the system) is its own, so each saves its own profile's login and
// never the one the other page opened with.
TEST_F(TwoOpenPagesTest, EachPageSavesTheLoginItsOwnProfileOpenedWith) {
    struct Case {
        const char* kind;
        int resource;
        void (*procedure)(Dialog&);
        int32_t type;
        const char* hostName;
    } cases[] = {
        {"File", kFilePageDialog, FilePageDlgProc, kFileMonitor, "ftp://files.example.org/a.log"},
        {"Log File", kLogFilePageDialog, LogFilePageDlgProc, kLogFile, "http://logs.example.org/b.log"},
        {"URL", kUrlPageDialog, UrlPageDlgProc, kUrl, "http://www.example.org/"},
        {"Performance data", kPerfDataDialog, PerfDataPageDlgProc, kNtPerfMon, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        MonitorProfile first, second;
        for (auto [profile, user, password] : {std::tuple{&first, "alice", "first-secret"},
                                               std::tuple{&second, "bob", "second-secret"}}) {
            MonitorSettings& settings = *profile->GetSettings();
            settings.SetType(c.type);
            settings.SetHostName(c.hostName);
            settings.SetUserName(user);
            settings.SetPassword(password);
        }
        auto firstPage = Open(c.resource, c.procedure, first);
        auto secondPage = Open(c.resource, c.procedure, second);
        firstPage->Notify(0, PSN_APPLY);
        secondPage->Notify(0, PSN_APPLY);
        EXPECT_EQ(first.GetSettings()->GetUserName(), "alice");
        EXPECT_EQ(first.GetSettings()->GetPassword(), "first-secret");
        EXPECT_EQ(second.GetSettings()->GetUserName(), "bob");
        EXPECT_EQ(second.GetSettings()->GetPassword(), "second-secret");
        secondPage->Destroy();
        firstPage->Destroy();
        script.boxes.clear();
    }
}

}  // namespace
