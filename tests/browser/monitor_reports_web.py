"""The report dialogs in headless Chromium, from the main page of
`quorvane monitor ui` on a scratch suite folder with the example profiles:
Reports on a profile opens Create Report (each tab page shot), a complete
report of the last 50 log entries with a title, style, language and a file
destination is memorized as "Weekly" (datfiles/ALERT0.AMR) and started (the
report file is written); Schedules, New opens Schedule Report, a refused
time keeps it open, Save writes ALERT0.AMS, which `quorvane monitor
schedules` lists; Delete removes the memorized report after its question. The summary report
the new suite folder is given is listed from the start and left as shipped.
The pages carry the dialog's Tab order."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import monitorweb  # noqa: E402
from monitorweb import MAIN, answer, check, click, expect_title, radio, select, selected, type_into, update  # noqa: E402

CREATE = "Create Report"
SCHEDULE = "Schedule Report"
SUMMARY = "Summary of all monitored devices"


def report_tab(index):
    web.click('button[name="tabctl"][value="13003:%d"]' % index)


def wait_file(path, what):
    end = time.time() + monitorweb.browser.WAIT
    while time.time() < end:
        if os.path.exists(path):
            return
        time.sleep(0.2)
    web.shot("missing")
    monitorweb.fail("%s was not written (%s):\n%s" % (what, path, web.text()))


suite = monitorweb.Suite()
os.makedirs(suite.file("qvm_alrt", "template"))
suite.write("qvm_alrt/template/ENGLISH.rpl", "")
suite.write("qvm_alrt/template/french.rpl", "")
suite.write("qvm_alrt/qvm_alrt.log", "")
suite.write("Style.ini", "[Quorvane Styles]\r\nStyle 1=Default\r\nStyle 2=Printer Friendly\r\n")
web = monitorweb.start("monitor_reports_web", suite)

try:
    check(web.profile_button("Root file system space", "report"), web.text())
    expect_title(CREATE)
    # The summary report a new suite folder is given is the one memorized
    # report, chosen at first.
    check(selected(13001) == SUMMARY, web.text())

    # Range and Content: the complete report of the last 50 entries.
    report_tab(0)
    check(web.wait_text("Time Range"), web.text())
    radio(1020)
    select(1151, "Last 50 log entries")
    web.shot("create-range-and-content")
    # The Tab order: the tab control, the page's fields, Memorize, Delete.
    check(web.find('select[name="c1151"]').get_attribute("tabindex") == "2", "tabindex of the range list")
    check(web.find('button[name="click"][value="13005"]').get_attribute("tabindex") == "7", "tabindex of Delete")

    # Style: title, language and style.
    report_tab(1)
    check(web.wait_text("Report Style:"), web.text())
    type_into(1106, "Disk weekly")
    select(10001, "french")
    select(10002, "Printer Friendly")
    web.shot("create-style")

    # Save As / Mail To: a bare file name goes to the alert reports folder.
    report_tab(2)
    check(web.wait_text("Save Report As:"), web.text())
    type_into(11005, "device.htm")
    web.shot("create-save-as")

    # Memorize as "Weekly": the description starts as the chosen report's
    # (Save would memorize over it); an empty one is refused.
    click(13004)
    expect_title("Memorized Report Description")
    check(monitorweb.value(14001) == SUMMARY, web.text())
    type_into(14001, "")
    click(1)
    answer("Alert Cartridge", "Please enter a description.")
    expect_title("Memorized Report Description")
    type_into(14001, "Weekly")
    web.shot("memorize")
    click(1)
    expect_title(CREATE)
    wait_file(suite.file("qvm_alrt", "datfiles", "ALERT0.AMR"), "the memorized report")
    check(suite.stored("ALERT0.AMR", "TimeRange", "Content") == "5", "the range is stored")
    check(suite.stored("ALERT0.AMR", "ReportType", "Content") == "2", "the type is stored")
    # The list is refilled after the description dialog closed, before the
    # page is sent.
    check(web.wait_text("Weekly"), web.text())
    # The report just memorized is the one chosen, not the first of the list.
    monitorweb.reach(lambda: selected(13001) == "Weekly", "the memorized report chosen")
    web.shot("memorized")

    # Start: the report is made into the alert reports folder.
    click(13006)
    wait_file(suite.file("reports", "alert", "device.htm"), "the report")
    monitorweb.reach(lambda: web.title == MAIN, "the main page")
    check(web.wait_text("was made and delivered"), web.text())
    web.shot("report-made")

    # Schedules: New, a refused time, then Save.
    web.click('button[name="schedules"][value="1"]')
    expect_title("Scheduled reports")
    check("No reports are scheduled." in web.text(), web.text())
    web.click('button[name="new"][value="1"]')
    monitorweb.open_window(SCHEDULE)
    select(9085, "Weekly")
    update()
    select(9095, "Root file system space")
    type_into(1058, "25:99")
    type_into(1059, "12/24/2026")
    click(1)
    expect_title(SCHEDULE)
    check(web.find('input[name="c1058"]').get_attribute("autofocus") is not None, "the focus is on the time")
    web.shot("schedule-refused-time")
    type_into(1058, "10:30")
    type_into(1060, "1")
    select(1061, "Week(s)")
    web.shot("schedule-filled")
    click(1)
    # The window closed: the main page says what was saved.
    monitorweb.reach(lambda: web.title == MAIN, "the main page")
    check(web.wait_text("Saved ALERT0.AMS."), web.text())
    web.click('button[name="schedules"][value="1"]')
    expect_title("Scheduled reports")
    check(web.wait_text("ALERT0.AMS"), web.text())
    web.shot("schedules")
    check(os.path.exists(suite.file("qvm_alrt", "datfiles", "ALERT0.AMS")), "ALERT0.AMS")
    binary = os.path.join(os.environ["QV_BINARY_DIR"], "bin", "quorvane")
    listing = subprocess.run([binary, "monitor", "schedules", "--app", suite.path], capture_output=True, text=True,
                             env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    check("ALERT0.AMS" in listing.stdout and "Root file system space" in listing.stdout and "every 1 week(s)" in
          listing.stdout, listing.stdout + listing.stderr)

    # Delete the memorized report: asked first.
    web.click('a[href$="/"]')
    expect_title(MAIN)
    check(web.profile_button("Root file system space", "report"), web.text())
    expect_title(CREATE)
    click(13005)
    answer("Alert Cartridge", "Are you sure you want to remove this memorized report?", "Yes")
    expect_title(CREATE)
    monitorweb.reach(lambda: selected(13001) == SUMMARY and "Weekly" not in web.text(),
                     "the summary report left alone in the list")
    check(not os.path.exists(suite.file("qvm_alrt", "datfiles", "ALERT0.AMR")), "ALERT0.AMR is removed")
    shipped = os.path.join(os.environ["QV_SOURCE_DIR"], "appdata", "qvm_alrt", "datfiles", "summary.amr")
    with open(suite.file("qvm_alrt", "datfiles", "summary.amr"), "rb") as kept, open(shipped, "rb") as original:
        check(kept.read() == original.read(), "summary.amr stays as shipped")
    click(2)
    expect_title(MAIN)
finally:
    status = monitorweb.stop()
check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
