// bench_ui_pages: the pages of `quorvane monitor ui` as the host builds them.
//
//   bench_ui_pages [PROFILES] [--pages N] [--dialogs N] [--keep DIR]
//
// Writes PROFILES (default 100000) small monitor profiles into a scratch
// suite folder (or DIR, kept for another run), loads the cartridge in this
// process, and measures on this thread (the cartridge's user-interface
// thread in the program):
//   - the main page: the rows read again and one page of 300 rows written
//     as HTML: with the whole list read (QVM_FindProfile and
//     QVM_GetMainListText of every profile, the records reused: after an
//     action, or when the monitor reports very many changes), with nothing
//     changed, and with 100 profiles reported as changed (their rows read
//     again); for the first page, a later page, and the first page sorted by
//     each column through QVM_CompareFunc (the request that sorts, and the
//     following ones, which keep the order); N requests each (default 20);
//   - the largest dialog: a window with a control of every kind, a list view
//     of 500 rows and the schedule grid, described as JSON by the dialog
//     model, read and written as an HTML form; N requests (default 1000).
// Prints wall time per request and the peak resident set. Instructions per
// request: run it under valgrind --tool=callgrind --toggle-collect='*Measured*'
// (for example bench_ui_pages 20000 --pages 2 --dialogs 20) and divide each
// measured function's inclusive count by its calls.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSuite.h"
#include "host/ProfileListPage.h"
#include "host/WebDialogPage.h"
#include "platform/ui/Dialog.h"
#include "qvm/Cartridge.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* kTypes[][2] = {{"PING", "10.1.%d.%d"}, {"HTTP", "web%d-%d.example.net"}, {"Disk Space", "/srv/volume%d/%d"},
                           {"URL", "http://app%d.example.net/status/%d"}, {"SMTP", "mail%d-%d.example.net"}};

std::string ProfileText(int n) {
    const auto& type = kTypes[n % 5];
    char host[128];
    std::snprintf(host, sizeof host, type[1], n / 256, n % 256);
    // Descriptions in an order of their own, so that sorting moves rows.
    return "[Profile]\r\nDescription=" + std::string(type[0]) + " monitor " + std::to_string((n * 7919) % 100003) +
           "\r\nProfileID=" + std::to_string(200000000u + static_cast<unsigned>(n)) + "\r\n[Monitor]\r\nMonitorType=" + type[0] +
           "\r\nHostName=" + host + "\r\nPollTime=5\r\nPollTimeUnit=1\r\nFailTime=5\r\nFailTimeUnit=1\r\nPortID=80\r\n";
}

// One main page: the rows read again (all of them, or those reported as
// changed), then one page written.
__attribute__((noinline)) size_t MeasuredMainPage(quorvane::ProfileListPage& list, const quorvane::WebRequest& r, size_t page,
                                                  const std::vector<void*>& changed, bool whole) {
    if (whole) list.Invalidate();
    list.Refresh(changed);
    return list.Render(r, page, quorvane::ProfileListActions{}).size();
}

__attribute__((noinline)) size_t MeasuredDialogPage(const qv::ui::Dialog& dialog, const quorvane::WebRequest& r) {
    std::optional<quorvane::WebWindow> w = quorvane::ReadWindow(dialog.DescribeJson());
    if (!w) return 0;
    return quorvane::WebPage(w->caption, quorvane::RenderWindow(*w, r.base, r.csrf)).size();
}

std::unique_ptr<qv::ui::Dialog> LargestDialog() {
    using qv::ui::ControlKind;
    auto d = std::make_unique<qv::ui::Dialog>(15000, "Monitor Profile Properties");
    int id = 1000;
    for (int i = 0; i < 12; ++i) {
        d->Add(id++, ControlKind::Static, "&Label " + std::to_string(i));
        d->AddEdit(id++, 255).text = "value <" + std::to_string(i) + ">";
    }
    d->AddEdit(id++, 64).password = true;
    for (int i = 0; i < 8; ++i) d->Add(id++, ControlKind::CheckBox, "Option " + std::to_string(i));
    for (int i = 0; i < 4; ++i) d->AddRadio(id++, "Choice " + std::to_string(i), i == 0);
    qv::ui::Control& types = d->Add(id++, ControlKind::TypeList);
    for (int i = 0; i < 40; ++i) types.items.Add(i % 8 == 0 ? "<H>Group " + std::to_string(i) : "Type " + std::to_string(i), i % 8 ? i : -1);
    qv::ui::Control& drop = d->Add(id++, ControlKind::DropDownList);
    for (int i = 0; i < 60; ++i) drop.items.Add("Item " + std::to_string(i), i * 10);
    qv::ui::ListView& list = d->AddListView(id++, {});
    list.checkImages = true;
    list.AddColumn("Name", 100);
    list.AddColumn("Address", 100);
    list.AddColumn("Kind", 60);
    for (int i = 0; i < 500; ++i) {
        size_t row = list.AddItem("recipient" + std::to_string(i), i);
        list.SetCell(row, 1, "user" + std::to_string(i) + "@example.net");
        list.SetCell(row, 2, i % 2 ? "E-mail" : "Pager");
    }
    d->Add(id++, ControlKind::TreeView);
    uint32_t root = d->treeView(id - 1)->Add(0, "All");
    for (int i = 0; i < 50; ++i) d->treeView(id - 1)->Add(root, "Node " + std::to_string(i), i);
    const int buddy = id++;
    d->AddEdit(buddy, 3, true).text = "5";
    d->AddUpDown(id++, buddy, 1, 999);
    d->Add(id++, ControlKind::Progress).position = 30;
    d->Add(id++, ControlKind::Picture).bitmap = 109;
    d->Add(id++, ControlKind::ScheduleGrid);
    d->AddButton(1, "OK", {}, true);
    d->AddButton(2, "Cancel", {});
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 100000, pageRequests = 20, dialogRequests = 1000;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--keep") && i + 1 < argc) keep = argv[++i];
        else if (!std::strcmp(argv[i], "--pages") && i + 1 < argc) pageRequests = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--dialogs") && i + 1 < argc) dialogRequests = std::atoi(argv[++i]);
        else count = std::atoi(argv[i]);
    }
    namespace fs = std::filesystem;
    const std::string suite = MakeBenchSuite("bench_ui_pages", keep, "PING=p;t;0;0;0\r\nHTTP=h;t;80;1;1\r\nSMTP=s;t;25;1;1\r\n");
    const std::string dat = suite + "/qvm_alrt/datfiles";
    auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/lert%04d.amp", n % 10000);
        std::string path = dat + (n < 10000 ? std::string(name) : "/profile" + std::to_string(n) + ".amp");
        if (fs::exists(path)) continue;
        std::ofstream(path, std::ios::binary) << ProfileText(n);
    }
    std::printf("profiles: %d (ready in %.1f s)\n", count, Since(start));
    if (QVM_AttachLibrary(suite.c_str()) != 1) return 1;

    quorvane::WebRequest request;
    request.base = "/s/" + std::string(64, 'a');
    request.csrf = std::string(64, 'b');
    quorvane::ProfileListPage list({&QVM_FindProfile, &QVM_GetMainListText, &QVM_CompareFunc});
    size_t bytes = MeasuredMainPage(list, request, 1, {}, true);  // the first reading allocates the records
    if (list.size() != static_cast<size_t>(count)) {
        std::fprintf(stderr, "bench_ui_pages: %zu profiles listed of %d\n", list.size(), count);
        return 1;
    }
    // A hundred profiles reported as changed, spread over the list.
    std::vector<void*> hundred;
    for (size_t i = 0; i < 100; ++i) hundred.push_back(list.RowAt(i * list.size() / 100).record->Handle);
    auto measure = [&](const std::string& what, size_t page, const std::vector<void*>& changed, bool whole) {
        auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < pageRequests; ++i) bytes = MeasuredMainPage(list, request, page, changed, whole);
        std::printf("main page, %-46s %8.2f ms per request (%zu bytes)\n", (what + ":").c_str(), Since(t) * 1000 / pageRequests,
                    bytes);
    };
    measure("first page, list read whole", 1, {}, true);
    measure("first page, nothing changed", 1, {}, false);
    measure("first page, 100 profiles reported", 1, hundred, false);
    measure("page 200, 100 profiles reported", 200, hundred, false);
    for (int column = 0; column < static_cast<int>(list.header().size()); ++column) {
        list.SortBy(column);
        auto t = std::chrono::steady_clock::now();
        bytes = MeasuredMainPage(list, request, 1, {}, false);
        std::printf("main page, sorted by column %d, the request that sorts: %8.2f ms\n", column, Since(t) * 1000);
        measure("sorted by column " + std::to_string(column) + ", 100 profiles reported", 1, hundred, false);
    }
    measure("sorted, list read whole (sorts again)", 1, {}, true);

    auto dialog = LargestDialog();
    bytes = MeasuredDialogPage(*dialog, request);
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < dialogRequests; ++i) bytes = MeasuredDialogPage(*dialog, request);
    std::printf("largest dialog: %.3f ms per request (%zu bytes)\n", Since(t) * 1000 / dialogRequests, bytes);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident set: %.1f MB\n", usage.ru_maxrss / 1024.0);
    QVM_DetachLibrary();
    if (keep.empty()) fs::remove_all(suite);
    return 0;
}
