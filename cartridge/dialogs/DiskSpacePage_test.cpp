/*
 * Tests the DNS and disk space pages by showing each one on a profile, entering values, saving,
 * and then comparing the stored settings and the refusals. The save and validate functions are
 * mostly called directly and in that order, because validation looks at the settings and not at
 * the controls. Message boxes go to a recorder, and the mount table comes from a string in the
 * fixture, so the expected drives do not depend on the machine that runs the tests.
 */
#include "cartridge/dialogs/DiskSpacePage.h"

#include <gtest/gtest.h>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/DnsPage.h"
#include "cartridge/dialogs/IpServicePage.h"
#include "cartridge/dialogs/MountPoints.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ui/Ui.h"

namespace {
namespace disk_space_page_test {

using namespace qv::ui;
using namespace qvm;

// Answers each box at once with its default button, so a refusal does not wait for a user, and
// keeps the request for the test to inspect.
class BoxRecorder : public Presenter {
public:
    int MessageBox(Ui&, const MessageBoxRequest& request) override {
        boxes.push_back(request);
        return request.DefaultAnswer();
    }
    std::vector<MessageBoxRequest> boxes;
};

// A mount table as the kernel lists it: pseudo file systems between real
// ones, a mount point with a blank, one mounted twice.
constexpr const char* kMounts =
    "overlay / overlay rw,relatime 0 0\n"
    "proc /proc proc rw,nosuid 0 0\n"
    "udev /dev devtmpfs rw,nosuid 0 0\n"
    "tmpfs /tmp tmpfs rw 0 0\n"
    "devpts /dev/pts devpts rw 0 0\n"
    "sysfs /sys sysfs ro 0 0\n"
    "cgroup /sys/fs/cgroup cgroup2 ro 0 0\n"
    "/dev/sdb1 /data ext4 rw 0 0\n"
    "/dev/sdc1 /media/backup\\040disk vfat rw 0 0\n"
    "/dev/sdb1 /data ext4 rw 0 0\n"
    "binfmt_misc /proc/sys/fs/binfmt_misc binfmt_misc rw 0 0\n";

// Each test gets a fresh profile and a window to host its page. The mount table reader looks at
// the table member whenever it is called, so a test can change or reset the table between two
// pages.
class DiskPagesTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        ui.SetPresenter(&boxes);
        oldReader = SetMountTableReader([this]() -> std::optional<std::string> { return table; });
    }
    void TearDown() override {
        // The installed reader captures this fixture, so the old one has to be back in place
        // before the fixture is destroyed.
        SetMountTableReader(oldReader);
        CartridgeTest::TearDown();
    }
    std::unique_ptr<Dialog> Show(int resource, void (*proc)(Dialog&)) {
        auto page = std::make_unique<Dialog>(resource, "");
        proc(*page);
        EXPECT_TRUE(page->Create(&host, reinterpret_cast<intptr_t>(&profile)));
        return page;
    }
    // Returns the text of the one box shown since the last call, or "" when there was none, and
    // passes the focused control out in either case. Clearing the record lets the next call count
    // from zero; a test that skips this call after a refusal would fail the count later.
    std::string Refusal(Dialog& page, int* focus) {
        *focus = page.focus();
        if (boxes.boxes.empty()) return "";
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes.back().title, "Invalid Profile Data");
        std::string text = boxes.boxes.back().text;
        boxes.boxes.clear();
        return text;
    }

    std::optional<std::string> table = std::string(kMounts);
    MountTableReader oldReader;
    // Members are built in this order and destroyed in reverse: ui needs loop, and host needs ui.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    BoxRecorder boxes;
    Window host{ui};
    MonitorProfile profile;
};

TEST_F(DiskPagesTest, TheDnsPageAlwaysStoresPort53AndNeedsAServer) {
    profile.GetSettings()->SetType(kDns);
    profile.GetSettings()->SetPort(8080);  // left from another type
    auto page = Show(kDnsDialog, DnsPageDlgProc);
    int focus = 0;
    // The host edit is still empty, so this save stores the port but leaves a profile that
    // validation must refuse.
    SaveDnsPage(*page, profile);
    EXPECT_EQ(profile.GetSettings()->GetPort(), 53);
    EXPECT_FALSE(ValidateDnsPage(*page, profile));
    EXPECT_EQ(Refusal(*page, &focus), "You must enter a host name.");
    EXPECT_EQ(focus, kHostEdit);
    ASSERT_EQ(page->ApplyInput(Input{kHostEdit, "type", "127.0.0.1"}), "");
    SaveDnsPage(*page, profile);
    EXPECT_TRUE(ValidateDnsPage(*page, profile));
    EXPECT_EQ(profile.GetSettings()->GetHostName(), "127.0.0.1");
    // The whole-profile validation finds the page's validator.
    EXPECT_TRUE(HasTypeValidator(kDns));
    profile.GetSettings()->SetHostName("");
    EXPECT_FALSE(ValidateTypePage(*page, profile, kWizardMode));
    EXPECT_EQ(Refusal(*page, &focus), "You must enter a host name.");
}

TEST_F(DiskPagesTest, TheDriveListOffersTheMountPointsWithoutPseudoFileSystems) {
    profile.GetSettings()->SetType(kDiskSpace);
    auto page = Show(kDiskSpaceDialog, DiskSpacePageDlgProc);
    std::vector<std::string> drives;
    for (const ListItem& item : page->itemList(kDriveCombo)->items()) drives.push_back(item.text);
    // Of the eleven table lines four drives remain, in table order: / and /tmp count as real
    // although they are overlay and tmpfs, /data appears once despite its two lines, and \040,
    // octal for 32, is decoded to a blank.
    EXPECT_EQ(drives, (std::vector<std::string>{"/", "/tmp", "/data", "/media/backup disk"}));
    page->Destroy();
    // An unreadable table: no drives, the edit still takes a path.
    table.reset();
    page = Show(kDiskSpaceDialog, DiskSpacePageDlgProc);
    EXPECT_EQ(page->itemList(kDriveCombo)->size(), 0u);
    ASSERT_EQ(page->ApplyInput(Input{kDriveCombo, "type", "/srv"}), "");
    SaveDiskSpacePage(*page, profile);
    EXPECT_EQ(profile.GetSettings()->GetHostName(), "/srv/");
}

TEST_F(DiskPagesTest, ADriveIsStoredWithItsTrailingSeparatorAndAnEmptyOneIsRefused) {
    profile.GetSettings()->SetType(kDiskSpace);
    auto page = Show(kDiskSpaceDialog, DiskSpacePageDlgProc);
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"/data", "/data/"},
        {"/", "/"},
        {"/data/", "/data/"},
        {"\\\\srv\\share", "\\\\srv\\share\\"},
        {"\\\\srv\\share\\", "\\\\srv\\share\\"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Clears the focus left by the previous round, so that the focus seen after a refusal was
        // set by that refusal.
        page->SetFocus(0);
        ASSERT_EQ(page->ApplyInput(Input{kDriveCombo, "type", c.typed}), "");
        SaveDiskSpacePage(*page, profile);
        EXPECT_EQ(profile.GetSettings()->GetHostName(), c.stored);
        int focus = 0;
        // The comparison is false only for the empty entry, the one case in which validation must
        // fail.
        EXPECT_EQ(ValidateDiskSpacePage(*page, profile), *c.stored != 0);
        EXPECT_EQ(Refusal(*page, &focus), *c.stored ? "" : "You must enter a valid drive letter or UNC path.");
        if (!*c.stored) {
            EXPECT_EQ(focus, kDriveCombo);
        }
    }
    // A path as long as the field still gets its separator.
    page->SetText(kDriveCombo, "/" + std::string(300, 'd'));
    SaveDiskSpacePage(*page, profile);
    // The typed path has 301 characters. It is cut to one less than the field's room, and the
    // added separator brings it to the expected 255, so the last character is still the slash.
    EXPECT_EQ(profile.GetSettings()->GetHostName().size(), 255u);
    EXPECT_EQ(profile.GetSettings()->GetHostName().back(), '/');
}

TEST_F(DiskPagesTest, AFreeSpaceOutside1To100000IsRefusedAndANewProfileShows50) {
    profile.GetSettings()->SetType(kDiskSpace);
    auto page = Show(kDiskSpaceDialog, DiskSpacePageDlgProc);
    EXPECT_EQ(page->Text(kFreeSpaceEdit), "50");
    page->SetText(kDriveCombo, "/data");
    struct Case {
        const char* text;
        bool passes;
    } cases[] = {{"0", false}, {"", false}, {"abc", false}, {"100001", false}, {"1", true}, {"100000", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        page->SetFocus(0);
        // Set directly instead of typed, because 100001 and 100000 have six digits. The empty text
        // and abc are both stored as 0 and fail the lower bound, while 1 and 100000 are the two
        // ends that pass.
        page->SetText(kFreeSpaceEdit, c.text);
        SaveDiskSpacePage(*page, profile);
        int focus = 0;
        EXPECT_EQ(ValidateDiskSpacePage(*page, profile), c.passes);
        EXPECT_EQ(Refusal(*page, &focus), c.passes ? "" : "You must enter a valid free space (1 - 100000 MB).");
        if (!c.passes) {
            EXPECT_EQ(focus, kFreeSpaceEdit);
        }
    }
    // The spin keeps its ends; the edit takes five digits by typing.
    page->SetText(kFreeSpaceEdit, "100000");
    ASSERT_EQ(page->ApplyInput(Input{kFreeSpaceSpin, "spin", "up"}), "");
    EXPECT_EQ(page->Text(kFreeSpaceEdit), "100000");
    page->SetText(kFreeSpaceEdit, "1");
    ASSERT_EQ(page->ApplyInput(Input{kFreeSpaceSpin, "spin", "down"}), "");
    EXPECT_EQ(page->Text(kFreeSpaceEdit), "1");
    page->SetText(kFreeSpaceEdit, "99999");
    // One step up from 99999 reaches the maximum, a six-digit value that the spin can put into the
    // edit.
    ASSERT_EQ(page->ApplyInput(Input{kFreeSpaceSpin, "spin", "up"}), "");
    EXPECT_EQ(page->Text(kFreeSpaceEdit), "100000");
    // Activation shows the stored value, 50 for a stored 0.
    profile.GetSettings()->SetPort(0);
    // The notification reaches the page's activate step, which writes 50 back into the profile as
    // well as into the edit; hence both are checked.
    page->Notify(0, PSN_SETACTIVE);
    EXPECT_EQ(page->Text(kFreeSpaceEdit), "50");
    EXPECT_EQ(profile.GetSettings()->GetPort(), 50);
}

TEST_F(DiskPagesTest, TheShareLoginIsSavedAndItsPasswordEditHidesTheText) {
    profile.GetSettings()->SetType(kDiskSpace);
    auto page = Show(kDiskSpaceDialog, DiskSpacePageDlgProc);
    EXPECT_TRUE(page->control(kSharePasswordEdit)->password);
    page->SetText(kDriveCombo, "\\\\srv\\share");
    ASSERT_EQ(page->ApplyInput(Input{kShareUserEdit, "type", "backup"}), "");
    ASSERT_EQ(page->ApplyInput(Input{kSharePasswordEdit, "type", "s3cret"}), "");
    SaveDiskSpacePage(*page, profile);
    EXPECT_EQ(profile.GetSettings()->GetUserName(), "backup");
    EXPECT_EQ(profile.GetSettings()->GetPassword(), "s3cret");
    ASSERT_TRUE(profile.GetSettings()->Write(Dat("disk.amp")));
    // In memory the password reads back as typed, but the written file must not contain that text
    // anywhere; npos means the search found nothing.
    EXPECT_EQ(qvtest::ReadFile(Dat("disk.amp")).find("s3cret"), std::string::npos);
}

}  // namespace disk_space_page_test
}  // namespace
