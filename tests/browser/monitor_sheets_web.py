"""The cartridge's profile sheets and status panel in headless Chromium,
from the main page of `quorvane monitor ui --monitor` on a scratch suite
folder with the example profiles (which watch only this machine): a
profile's description edited, its type changed and changed back (the sheet
shows itself again each time), a copy cancelled, the add wizard's General
page, and a row's status panel. Screenshots of the General page in both
sheets and of the panel."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import monitorweb  # noqa: E402
from monitorweb import SHEET, check, edit, expect_title, open_window, press, reach  # noqa: E402

suite = monitorweb.Suite()
before = suite.amp_files()
web = monitorweb.start("monitor_sheets_web", suite, args=["--monitor"])


def choose_type(index):
    from selenium.webdriver.support.ui import Select
    Select(web.find('select[name="c1053"]')).select_by_index(index)


try:
    check(web.wait_text("Local host ping"), web.text())

    # A new description and OK rewrite the profile's file.
    edit("Local host ping")
    open_window(SHEET)
    check(web.wait_text("Device to Monitor"), web.text())
    web.shot("edit-sheet-general")
    field = web.find('input[name="c1055"]')
    field.clear()
    field.send_keys("Ping of this machine")
    press("OK")
    expect_title("Monitor profiles")
    check(web.wait_text("Ping of this machine"), web.text())
    description = suite.stored("lert0000.amp", "Description", None)
    check(description == "Ping of this machine", description)

    # Another type closes the sheet and shows it again on that type; back to
    # PING the same way; the changed host then asks "Flush History".
    edit("Ping of this machine")
    open_window(SHEET)
    choose_type(1)  # DNS
    press("OK")
    open_window(SHEET)
    check(web.wait_text("Asks a Domain Name Server"), web.text())
    web.shot("edit-sheet-new-type")
    choose_type(2)  # PING, the first protocol
    press("OK")
    open_window(SHEET)
    check(web.wait_text("Sends ICMP echo requests"), web.text())
    press("OK")
    # The type change cleared the host, which the PING page needs.
    open_window("Invalid Profile Data")
    check("You must enter a host name." in web.text(), web.text())
    web.click('button[name="answer"][value="OK"]')
    open_window(SHEET)
    host = web.find('input[name="c1097"]')
    host.clear()
    host.send_keys("localhost")
    press("OK")
    open_window("Flush History")
    check("Do you want to flush the log file?" in web.text(), web.text())
    web.shot("flush-history")
    web.click('button[name="answer"][value="No"]')
    expect_title("Monitor profiles")
    monitor_type = suite.stored("lert0000.amp", "MonitorType", None)
    check(monitor_type == "PING", monitor_type)
    host_name = suite.stored("lert0000.amp", "HostName", None)
    check(host_name == "localhost", host_name)

    # A cancelled copy writes nothing.
    edit("Ping of this machine", "copy")
    open_window(SHEET)
    check(web.find('input[name="c1055"]').get_attribute("value") == "Copy of Ping of this machine", "the copy's name")
    press("Cancel")
    expect_title("Monitor profiles")
    check(suite.amp_files() == before, "files after the cancelled copy: %r" % suite.amp_files())

    # The add wizard opens on its General page with the grouped type list.
    web.click('button[name="add"][value="1"]')
    open_window("Create Alerting and Monitoring Profile")
    check(web.wait_text("Add Alerting and Monitoring Profile - Description and Monitor Type"), web.text())
    headings = [o.text for o in web.finds('select[name="c1053"] option.heading')]
    check("IP Device Monitors" in headings and "Disk and File Monitors" in headings, headings)
    web.shot("wizard-general")
    press("Cancel")
    expect_title("Monitor profiles")
    check(suite.amp_files() == before, "files after the cancelled wizard: %r" % suite.amp_files())

    # A row's status panel beside the list.
    edit("Ping of this machine", "status")
    reach(lambda: "Next Poll Time:" in web.text(), "the status panel")
    check("Ping of this machine" in web.text(), web.text())
    web.shot("status-panel")
finally:
    status = monitorweb.stop()

check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
