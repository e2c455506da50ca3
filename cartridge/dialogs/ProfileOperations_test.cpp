// The profile sheets end to end on the dialog model: the add wizard, the
// edit sheet and the copy, worked by a script on the test's own Ui.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/GeneralPage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/ProfileSheets.h"
#include "cartridge/dialogs/StatusPanel.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/ProtocolTable.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ini/Ini.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Three tests expect this question. Each saves a profile whose device reads as changed, by a new
// type, a new port or the shown type page. No keeps the ProfileID, Yes gives a new one.
constexpr const char* kFlushText =
    "The device being monitored has changed.  The log file contains entries for the old device.\r\n\r\n"
    "Do you want to flush the log file?";

// Works on one live profile, loaded from lert0000.amp and described as "Local host ping". The
// cartridge calls under test are modal, so a test queues its script steps first, then makes the
// call that plays them, and checks ExpectFinished once it has returned.
class SheetsTest : public qvmtest::CartridgeTest {
protected:
    // The profile file has to be in place before Attach, because the lookup after it expects the
    // cartridge to know that file already. The record is filled last, from the profile found.
    void SetUp() override {
        CartridgeTest::SetUp();
        qvtest::WriteFile(Dat("lert0000.amp"), qvtest::ReadFile(qvtest::SourceDir() + "/examples/monitor/lert0000.amp"));
        Attach();
        cartridge = TheCartridge();
        ui.SetPresenter(&script);
        profile = cartridge->FindProfileByFile(Dat("lert0000.amp"));
        ASSERT_TRUE(profile);
        profile->FillHostRecord(&record);
        // Tests put stand-ins in place of the pages' own validators.
        for (int32_t slot : kSlots) {
            // SetTypeValidator hands back the validator it replaces, so reading one means swapping
            // an empty one in and putting the old one straight back. The entries of saved follow
            // the order of kSlots, which TearDown relies on.
            saved.push_back(SetTypeValidator(slot, {}));
            SetTypeValidator(slot, saved.back());
        }
    }
    // The loop runs over saved and not kSlots: when SetUp stops at its assertion, saved is still
    // empty and no validator is overwritten. The panel goes while ui and loop still exist.
    void TearDown() override {
        for (size_t i = 0; i < saved.size(); ++i) SetTypeValidator(kSlots[i], saved[i]);
        DestroyStatusPanel();
        CartridgeTest::TearDown();
    }
    // Every step ran and every expected box came.
    void ExpectFinished() { EXPECT_TRUE(script.Finished()) << script.error(); }
    // Reads the file on disk, not the live profile, so it proves what was written. A missing key
    // reads as "", the same as an empty value.
    std::string Stored(const std::string& file, const char* section, const char* key) {
        return qv::ini::Read(Dat(file), section, key).value_or("");
    }

    // The order of declaration matters: ui refers to loop and host refers to ui, and members are
    // destroyed in reverse, so each outlives its user.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    ScriptPresenter script;
    Window host{ui};
    AlertCartridge* cartridge = nullptr;
    std::shared_ptr<MonitorProfile> profile;
    // The host's view of the profile. EditProfile and CopyProfile get this record and find the
    // profile through it.
    PROFILE record{};
    static constexpr int32_t kSlots[] = {kProtocolValidatorSlot, kDns, kDiskSpace, kSnmpGet};
    std::vector<PageValidator> saved;
};

// The second sheet runs inside a script step of the first, so both are open while the visits are
// compared. The steps queued after it work whichever sheet is on top at that moment.
TEST_F(SheetsTest, TwoEditSheetsOpenAtOnceKeepTheirOwnPageVisits) {
    // The type page's validator counts its runs: on OK the General page runs
    // it only while its sheet has not shown the type page (which then
    // validates itself).
    int validations = 0;
    // The comma expression counts the run and then returns true, so the page is accepted each
    // time.
    SetTypeValidator(kProtocolValidatorSlot, [&](Dialog&, MonitorProfile&, int) { return ++validations, true; });
    MonitorProfile other;
    ASSERT_TRUE(other.Read(Dat("lert0000.amp")));
    // Evaluated anew at each call, because the topmost window changes as sheets open and close.
    auto top = [&] { return dynamic_cast<PropertySheet*>(ui.Find(ui.Top())); };
    PropertySheet* first = nullptr;
    std::unique_ptr<PropertySheet> second;
    script.AddCall([&](Ui&) {
        first = top();
        ASSERT_TRUE(first);
        // Showing the type page marks it as visited in the first sheet's state. Going back leaves
        // the General page current, so OK is pressed there with the visit on record.
        ASSERT_TRUE(first->SetCurSel(kEditTypePage));
        ASSERT_TRUE(first->SetCurSel(kEditGeneral));
        // A second sheet, on another profile, opens over the first; the
        // next steps work it.
        second = BuildEditSheet(&other);
        // Starts the visit record of this profile's sheet before it runs, as the sheet is built by
        // hand here and not through EditProfile.
        other.StartSheet(kEditMode);
        // Run is modal and does not return until the Cancel queued below closes the second sheet.
        // The next steps are therefore played from inside this one, and 0 is the result of the
        // Cancel.
        EXPECT_EQ(second->Run(&host), 0);
    });
    script.AddCall([&](Ui&) {
        ASSERT_EQ(top(), second.get());
        ASSERT_TRUE(second->SetCurSel(kEditAudio));
        // The state is reached through a page of each sheet, so comparing the addresses shows
        // whether two open sheets share one record.
        const ProfileSheetState& mine = SheetStateOf(*second->page(kEditGeneral));
        const ProfileSheetState& theirs = SheetStateOf(*first->page(kEditGeneral));
        EXPECT_NE(&mine, &theirs);
        EXPECT_TRUE(mine.AudioPageVisited);
        EXPECT_FALSE(mine.TypePageVisited) << "the first sheet's visit is not the second's";
        EXPECT_TRUE(theirs.TypePageVisited) << "the second sheet's start left the first's visits alone";
        EXPECT_FALSE(theirs.AudioPageVisited) << "the second sheet's visit is not the first's";
    });
    script.Press("Cancel");  // the second sheet
    // Saved from the shown type page, the device reads as changed.
    script.ExpectMessageBox("Flush History", kFlushText, IDNO);
    script.Press("OK");  // the first
    EXPECT_EQ(cartridge->EditProfile(&host, &record, nullptr), 1u);
    ExpectFinished();
    EXPECT_EQ(validations, 1) << "the first sheet's shown type page validated itself; the General page did not again";
    // Its sheet was cancelled, so the acceptance of the first sheet must not have reached this
    // profile.
    EXPECT_FALSE(other.IsAccepted());
}

// A description is not part of the monitored device, so no message box is queued and the ProfileID
// has to stay as it was.
TEST_F(SheetsTest, ANewDescriptionAndOkRewriteTheFileAndAskNothing) {
    const uint32_t id = profile->ProfileID;
    script.AddInput(kDescriptionEdit, "type", "Renamed ping");
    script.Press("OK");
    PROFILE* out = nullptr;
    EXPECT_EQ(cartridge->EditProfile(&host, &record, &out), 1u);
    ExpectFinished();
    // The edit refreshes the caller's own record and returns its address, so there is nothing to
    // free here, unlike the records that a copy or an add returns.
    EXPECT_EQ(out, &record);
    EXPECT_STREQ(record.Description, "Renamed ping");
    EXPECT_EQ(Stored("lert0000.amp", "Profile", "Description"), "Renamed ping");
    EXPECT_EQ(profile->ProfileID, id);
}

TEST_F(SheetsTest, ATypeChangeReopensTheSheetWithoutValidationAndTheOldDeviceCleared) {
    // The type page's validator would refuse anything: a type change must
    // not run it.
    int validations = 0;
    // The slot is that of DNS, the type chosen below, and not that of the type the profile starts
    // with. The validator accepts everything, so the count alone tells whether it ran.
    SetTypeValidator(kDns, [&](Dialog&, MonitorProfile&, int) { return ++validations, true; });
    std::vector<int> typePages;
    script.AddInput(kTypeList, "select", "DNS\t - Domain Name Server");
    script.AddCall([&](Ui&) {
        // Looked up inside the step, since the type change has put a new sheet on the screen and a
        // pointer taken earlier would name the old one.
        auto* sheet = dynamic_cast<PropertySheet*>(ui.Find(ui.Top()));
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->current(), 0) << "the sheet stands on the General page again";
        EXPECT_EQ(sheet->page(0)->Text(kTypeList), "DNS\t - Domain Name Server");
        EXPECT_EQ(profile->GetSettings()->GetHostName(), "");
        EXPECT_EQ(profile->GetSettings()->GetPort(), 0);
        // Shows the type page for the first time, which builds it. Host and port were "" and 0
        // just before, so the 53 checked below can only come from this page.
        sheet->SetCurSel(1);
        typePages.push_back(sheet->page(1)->resource());
        EXPECT_EQ(profile->GetSettings()->GetPort(), 53) << "the DNS page's port";
        EXPECT_EQ(validations, 0) << "nothing is validated on the way";
    });
    script.ExpectMessageBox("Flush History", kFlushText, IDNO);
    script.Press("OK");
    const uint32_t id = profile->ProfileID;
    EXPECT_EQ(cartridge->EditProfile(&host, &record, nullptr), 1u);
    ExpectFinished();
    EXPECT_EQ(typePages, std::vector<int>{16020});
    EXPECT_EQ(validations, 1) << "the visited type page validates itself on OK";
    EXPECT_EQ(Stored("lert0000.amp", "Monitor", "MonitorType"), "DNS");
    // No host was typed and the test's validator lets that pass, so the cleared value is what
    // reaches the file. The old host would show here if the type change had kept it.
    EXPECT_EQ(Stored("lert0000.amp", "Monitor", "HostName"), "");
    EXPECT_EQ(profile->ProfileID, id) << "No keeps the ProfileID";
}

TEST_F(SheetsTest, OkAfterOnlyTheGeneralPageValidatesTheStoredDataOfTheOtherPages) {
    // A stand-in for the IP service page's validator: the stored host is
    // refused on page 1.
    SetTypeValidator(kProtocolValidatorSlot, [](Dialog& window, MonitorProfile&, int) {
        // Refusing names the page to turn to, the control and the text. The sheet stays open on
        // that page, which the step after OK reads back.
        return RefuseProfileData(window, kEditTypePage, 1097, "You must enter a valid host name.");
    });
    // Starts at a value that is no page index, so a step that never ran cannot pass the check.
    int pageAfter = -1;
    script.AddInput(kDescriptionEdit, "type", "Changed");
    // A box is queued ahead of the press that raises it, because it comes up while that press is
    // still being handled.
    script.ExpectMessageBox("Invalid Profile Data", "You must enter a valid host name.", IDOK);
    script.Press("OK");
    script.AddCall([&](Ui&) { pageAfter = dynamic_cast<PropertySheet*>(ui.Find(ui.Top()))->current(); });
    script.Press("Cancel");
    const std::string before = qvtest::ReadFile(Dat("lert0000.amp"));
    // An edit returns 1 even when it ends in Cancel, so the result does not tell whether anything
    // was saved. The file and the live description do.
    EXPECT_EQ(cartridge->EditProfile(&host, &record, nullptr), 1u);
    ExpectFinished();
    EXPECT_EQ(pageAfter, kEditTypePage);
    // Cancelled: nothing written, the live profile read again from its file.
    EXPECT_EQ(qvtest::ReadFile(Dat("lert0000.amp")), before);
    EXPECT_EQ(profile->GetDescription(), "Local host ping");
}

TEST_F(SheetsTest, ChangingThePortAsksFlushHistoryAndYesGivesANewIdWithAnInitEntry) {
    // The profile needs an entry in StatusList, or the check of the released claim at the end
    // would find nothing.
    NewMonitorStatus(profile.get());
    // A stand-in type page that changes the port when it is saved.
    SetTypeValidator(kProtocolValidatorSlot, [](Dialog&, MonitorProfile& p, int) {
        // The change is made on the profile during validation, after OK was pressed, so the
        // comparison with the old device has to come after the validators.
        p.GetSettings()->SetPort(7);
        return true;
    });
    // Taken before the edit, so it is the old ID. The log entry checked below has to carry this
    // one and not the new one.
    const uint32_t id = profile->ProfileID;
    script.ExpectMessageBox("Flush History", kFlushText, IDYES);
    script.Press("OK");
    EXPECT_EQ(cartridge->EditProfile(&host, &record, nullptr), 1u);
    ExpectFinished();
    EXPECT_NE(profile->ProfileID, id);
    EXPECT_EQ(Stored("lert0000.amp", "Profile", "ProfileID"), std::to_string(profile->ProfileID));
    auto entries = qvmtest::ReadStatusLog(Cartridge("qvm_alrt.log"));
    ASSERT_FALSE(entries.empty());
    // The fields of an entry are numbered from 1 and indexed from 0, so field 6 stands at index 5
    // and field 7 at index 6.
    EXPECT_EQ(entries.back()[5], (std::pair<int32_t, std::string>{6, "LOGFILE"}));
    EXPECT_EQ(entries.back()[6], (std::pair<int32_t, std::string>{7, std::to_string(id)}));
    // The claim was released: the engine may poll the profile again.
    auto status = cartridge->StatusList.Find(profile.get());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Busy, 0);
}

TEST_F(SheetsTest, ACancelledCopyWritesNothingAndAnAcceptedOneMakesTheNextFile) {
    script.Press("Cancel");
    // Set to a real address first, so the null checked below proves that the cancelled call
    // cleared it.
    PROFILE* out = &record;
    // A cancelled copy returns 3, while a cancelled edit returns 1.
    EXPECT_EQ(cartridge->CopyProfile(&host, &record, &out), 3u);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(qvtest::FileExists(Dat("lert0001.amp")));
    ExpectFinished();

    // The first script has played all its steps, so the accepted copy gets a presenter of its own,
    // with its own Finished and error.
    ScriptPresenter again;
    ui.SetPresenter(&again);
    std::string shown;
    again.AddCall([&](Ui&) { shown = dynamic_cast<PropertySheet*>(ui.Find(ui.Top()))->page(0)->Text(kDescriptionEdit); });
    again.Press("OK");
    EXPECT_EQ(cartridge->CopyProfile(&host, &record, &out), 1u);
    EXPECT_TRUE(again.Finished()) << again.error();
    EXPECT_EQ(shown, "Copy of Local host ping");
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->Description, "Copy of Local host ping");
    EXPECT_EQ(Stored("lert0001.amp", "Profile", "Description"), "Copy of Local host ping");
    // The copy takes over the settings but must not share the ID of its source.
    EXPECT_NE(Stored("lert0001.amp", "Profile", "ProfileID"), Stored("lert0000.amp", "Profile", "ProfileID"));
    EXPECT_EQ(cartridge->Profiles.size(), 2u);
    // The returned record is allocated for the caller, who releases it with free.
    std::free(out);
}

TEST_F(SheetsTest, TheWizardAddsAProfileGoingThroughEveryPageItsTypeNeeds) {
    std::vector<int> pages;
    auto note = [&](Ui&) { pages.push_back(dynamic_cast<PropertySheet*>(ui.Find(ui.Top()))->current()); };
    script.ExpectMessageBox("Invalid Profile Data", "You must enter a profile description.", IDOK);
    // Refused because the description is empty. The wizard stays on its first page, where the next
    // steps fill it in.
    script.Press("Next");  // no description yet
    script.AddInput(kDescriptionEdit, "type", "Name server");
    script.AddInput(kTypeList, "select", "DNS\t - Domain Name Server");
    script.AddCall([&](Ui&) {
        Dialog* general = dynamic_cast<PropertySheet*>(ui.Find(ui.Top()))->page(0);
        // Choosing a type updates the help text at once, before Next is pressed.
        EXPECT_EQ(general->Text(kTypeHelpText), TypeHelpText(kDns));
    });
    script.Press("Next");
    script.AddCall(note);
    script.AddInput(1097, "type", "127.0.0.1");  // the name server
    // With the note taken after the first Next, five more rounds give the six indexes compared
    // below: 2 for DNS, then 15, 16, 18, 19 and 20. Index 17 is passed over.
    for (int i = 0; i < 5; ++i) {
        script.Press("Next");
        script.AddCall(note);
    }
    script.Press("Finish");
    PROFILE* out = nullptr;
    EXPECT_EQ(cartridge->AddProfile(&host, &out), 1u);
    ExpectFinished();
    EXPECT_EQ(pages, (std::vector<int>{2, 15, 16, 18, 19, 20})) << "no e-mail alert profile: no Email Delivery page";
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->Description, "Name server");
    EXPECT_EQ(Stored("lert0001.amp", "Monitor", "MonitorType"), "DNS");
    EXPECT_EQ(Stored("lert0001.amp", "AlertConfig", "audio"), "1");
    // The record's Handle is the live profile itself. Adding it must also have given it a status
    // entry.
    EXPECT_TRUE(cartridge->StatusList.Find(static_cast<MonitorProfile*>(out->Handle)));
    EXPECT_TRUE(cartridge->EmailSettingsPending) << "the suite has no mail settings";
    std::free(out);
}

TEST_F(SheetsTest, ProfilesAreNumberedPastTheFourDigitNamesAndLoadInNumberOrder) {
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        // The width in the format is a minimum. The names are in upper case while the cartridge
        // writes lower case, so the search for a free number has to ignore case, or it would take
        // lert0001.amp.
        std::snprintf(name, sizeof name, "LERT%04d.AMP", n);
        // An empty file is enough to occupy a number, and it also shows afterwards whether
        // something wrote over it.
        qvtest::WriteFile(Dat(name), "");
    }
    script.Press("OK");
    PROFILE* out = nullptr;
    EXPECT_EQ(cartridge->CopyProfile(&host, &record, &out), 1u);
    ExpectFinished();
    EXPECT_EQ(Stored("lert10000.amp", "Profile", "Description"), "Copy of Local host ping");
    EXPECT_EQ(qvtest::ReadFile(Dat("LERT0001.AMP")), "") << "nothing written over";
    std::free(out);
    // The loader reads the longer numbers and keeps the number order.
    for (int n = 1; n < 10000; ++n) {
        // The empty files are removed so that numbers 0 and 10000 remain, with 9999 added below.
        char name[32];
        std::snprintf(name, sizeof name, "LERT%04d.AMP", n);
        ::unlink(Dat(name).c_str());
    }
    qvtest::WriteFile(Dat("lert9999.amp"), qvtest::ReadFile(Dat("lert0000.amp")));
    cartridge->LoadMonitorProfiles();
    ASSERT_EQ(cartridge->Profiles.size(), 3u);
    // As text, "lert10000" sorts before "lert9999", so this order holds only when the numbers
    // themselves are compared.
    EXPECT_EQ(cartridge->Profiles[1]->FileName, Dat("lert9999.amp"));
    EXPECT_EQ(cartridge->Profiles[2]->FileName, Dat("lert10000.amp"));
}

TEST_F(SheetsTest, WithNoProfileFileToBeMadeTheWizardSaysSoAndWritesNothing) {
    // The data folder is gone and a file stands in its place.
    ASSERT_EQ(::rename(Dat().c_str(), (suite_ / "moved").c_str()), 0);
    // A plain file where the folder was makes creating anything under it fail even for a
    // privileged user, whom folder permissions would not stop.
    qvtest::WriteFile(suite_ / "qvm_alrt/datfiles", "");
    script.AddInput(kDescriptionEdit, "type", "Nowhere");
    script.Press("Next");
    script.AddInput(1097, "type", "127.0.0.1");  // the PING page's host
    // No e-mail alert profile: no Email Delivery page.
    for (int i = 0; i < 5; ++i) script.Press("Next");
    // The first Next leads to the PING page and the five others to the last page, so the failure
    // comes up only when Finish tries to create the file.
    script.ExpectMessageBox("Alert Cartridge", "No free profile file name", IDOK);
    script.Press("Finish");
    PROFILE* out = &record;
    EXPECT_EQ(cartridge->AddProfile(&host, &out), 3u);
    ExpectFinished();
    EXPECT_EQ(out, nullptr);
    // The profile that could not be stored must not stay in the live list either.
    EXPECT_EQ(cartridge->Profiles.size(), 1u);
}

TEST_F(SheetsTest, AProfileThatCannotBeWrittenKeepsItsFileAndTheSheetComesBack) {
    const std::string before = qvtest::ReadFile(Dat("lert0000.amp"));
    int sheets = 0;
    script.AddInput(kDescriptionEdit, "type", "Too long to store");
    script.ExpectMessageBox("Alert Cartridge", "The profile could not be written to " + Dat("lert0000.amp") + ".", IDOK);
    script.Press("OK");
    script.AddCall([&](Ui&) {
        // Counts the sheets shown after the failed save, so the test can tell that the step ran
        // exactly once.
        ++sheets;
        // Shown again with what was typed.
        EXPECT_EQ(dynamic_cast<PropertySheet*>(ui.Find(ui.Top()))->page(0)->Text(kDescriptionEdit), "Too long to store");
    });
    script.Press("Cancel");
    // Files stop at 100 bytes: the rewrite fails, the old file stays whole.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limit = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    limit.rlim_cur = 100;
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it makes
    // the write fail with an error that the cartridge can report.
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept and checked only after limit and signal are restored, because the limit
    // holds for the whole process and would also hit output the test framework writes to a file.
    const uint32_t result = cartridge->EditProfile(&host, &record, nullptr);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 1u);
    ExpectFinished();
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(qvtest::ReadFile(Dat("lert0000.amp")), before);
    EXPECT_EQ(profile->GetDescription(), "Local host ping") << "cancelled at last: read again from the file";
}

TEST_F(SheetsTest, TheOptionSheetAndTheExportsOfTheSheets) {
    std::string shown;
    size_t pages = 0;
    script.AddCall([&](Ui&) {
        auto* sheet = dynamic_cast<PropertySheet*>(ui.Find(ui.Top()));
        shown = sheet->caption();
        pages = sheet->pageCount();
    });
    script.Press("OK");
    void* bitmap = nullptr;
    int rect[4] = {1, 1, 1, 1};
    char caption[80] = "", name[80] = "";
    EXPECT_EQ(cartridge->CreateOptionDialog(&host, &bitmap, rect, caption, name), nullptr);
    ExpectFinished();
    EXPECT_EQ(shown, "Alerting and Monitoring Options");
    EXPECT_EQ(pages, 4u);
    // A doubled ampersand is how a caption shows one, as a single one marks a shortcut key. The
    // plain name has no ampersand.
    EXPECT_STREQ(caption, "Alerting &&\nMonitoring");
    EXPECT_STREQ(name, "Alerting and Monitoring");
    // The pointer carries a small number and not an address, so it is compared as an integer and
    // must not be dereferenced.
    EXPECT_EQ(reinterpret_cast<intptr_t>(bitmap), 109);
    EXPECT_EQ(IsFunctionSupported(2), reinterpret_cast<void*>(&QVM_EditProfile));
    EXPECT_EQ(IsFunctionSupported(4), reinterpret_cast<void*>(&QVM_CopyProfile));
    EXPECT_EQ(IsFunctionSupported(12), reinterpret_cast<void*>(&QVM_UpdatePanel));
    EXPECT_EQ(IsFunctionSupported(22), reinterpret_cast<void*>(&QVM_CreateOptionDialog));
    // A record the cartridge does not know changes nothing.
    PROFILE stranger{};
    // Non-null at the start, so the null below shows that the call with an unknown record cleared
    // it.
    PROFILE* out = &stranger;
    EXPECT_EQ(QVM_CopyProfile(nullptr, &stranger, &out), 3u);
    EXPECT_EQ(out, nullptr);
}

TEST_F(SheetsTest, TheSheetsTablesAndTitles) {
    EXPECT_EQ(WizardPageEntry(17).dialog, 10805);
    auto wizard = BuildWizard(profile.get());
    const std::string json = wizard->DescribeJson();
    // The titles are searched in two parts, as the type pages between them share one title. The
    // closing bracket in the second search ties it to the end of the list.
    EXPECT_NE(json.find("\"Add Alerting and Monitoring Profile - Description and Monitor Type\","
                        "\"Add Alerting and Monitoring Profile - Protocol Details\""),
              std::string::npos);
    EXPECT_NE(json.find("\"Add Alerting and Monitoring Profile - Select E-mail Alert Profiles\","
                        "\"Add Alerting and Monitoring Profile - Advanced E-mail Settings\","
                        "\"Add Alerting and Monitoring Profile - Select Pager Alert Profiles\","
                        "\"Add Alerting and Monitoring Profile - Protocol Details\","
                        "\"Add Alerting and Monitoring Profile - Automatic Recovery Settings\"]"),
              std::string::npos);
    EXPECT_EQ(wizard->pageCount(), 21u);
    EXPECT_EQ(wizard->caption(), "Create Alerting and Monitoring Profile");
    auto sheet = BuildEditSheet(profile.get());
    EXPECT_EQ(sheet->pageCount(), 7u);
    EXPECT_FALSE(sheet->applyButton);
    ASSERT_TRUE(sheet->precreate);
    // Called by hand because this sheet is never run.
    sheet->precreate(*sheet);
    EXPECT_EQ(sheet->style & DS_CONTEXTHELP, 0u) << "no context help button";
    // Type 99 matches no known type and gets page 1, the same as disk space, so an unknown type
    // still has a page to show.
    struct Case { int32_t type; int page; } pages[] = {
        {kFirstProtocolType, 4}, {kNtEvent, 3}, {kDns, 2}, {kNtPerfMon, 14}, {kDiskSpace, 1}, {99, 1}};
    for (const Case& c : pages) EXPECT_EQ(GetWizardPage(c.type), c.page) << c.type;
}

TEST_F(SheetsTest, TheStatusPanelShowsTheSelectedProfileAndFollowsItsStatus) {
    MonitorProfile* shown = profile.get();
    auto status = NewMonitorStatus(shown);
    {
        // Worker threads change the same fields, so the status is set under its lock. The lock is
        // released at the end of this block, before the panel reads it.
        std::lock_guard<std::mutex> fields(status->Lock);
        status->SetStatus("Up", 0);
        // A poll time of 0 means none is planned, which the panel shows as "n/a".
        status->NextPollTime = 0;
    }
    // The last argument is the action: 1 here creates the panel, 0 refreshes it and 2 below
    // destroys it.
    ASSERT_EQ(UpdatePanel(&host, &record, 1), 1u);
    Dialog* panel = TheStatusPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->resource(), kStatusPanelDialog);
    EXPECT_EQ(panel->Text(kPanelDescription), "Local host ping");
    EXPECT_EQ(panel->Text(kPanelStatus), "Up");
    EXPECT_EQ(panel->Text(kPanelNextPoll), "n/a");
    // A worker's status change reaches the panel through the loop.
    std::thread worker([&] {
        std::lock_guard<std::mutex> fields(status->Lock);
        status->SetStatus("Testing...", 1);
    });
    // Joining first makes sure that the change has been posted. Pump(0) then delivers what is
    // waiting without blocking for more.
    worker.join();
    loop.Pump(0);
    EXPECT_EQ(panel->Text(kPanelStatus), "Testing...");
    // A profile without description: "N/A" in the host's record, "n/a" here.
    profile->Description.clear();
    profile->FillHostRecord(&record);
    EXPECT_STREQ(record.Description, "N/A");
    ASSERT_EQ(UpdatePanel(&host, &record, 0), 1u);
    EXPECT_EQ(panel->Text(kPanelDescription), "n/a");
    // Comes after the refresh to "n/a", so a null record that reset the panel to the profile's
    // earlier text would be noticed.
    ASSERT_EQ(UpdatePanel(&host, nullptr, 0), 1u);
    EXPECT_EQ(panel->Text(kPanelDescription), "n/a") << "a null record keeps what is shown";
    ASSERT_EQ(UpdatePanel(&host, nullptr, 2), 1u);
    EXPECT_EQ(TheStatusPanel(), nullptr);
    // The time is shown in local time, so the zone is fixed first. 1700000000 leaves 80000 seconds
    // after whole days of 86400, which is 22 hours, 13 minutes and 20 seconds.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(PanelTimeOfDay(1700000000), "22:13:20");
}

}  // namespace
