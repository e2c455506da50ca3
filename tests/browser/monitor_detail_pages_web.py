"""The URL, File and Log File pages of the add wizard in headless Chromium,
from the main page of `quorvane monitor ui` on a scratch suite folder with
the example profiles: a Log File profile on a local file with a field
filter (a refused field number first), a URL profile with a content test
and a login (a refused empty URL and a cancelled login first), and a File
profile on an ftp address with its login. Screenshots of each page and
dialog."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import monitorweb  # noqa: E402
from monitorweb import (WIZARD, add_profile, answer, check, click, expect_title, finish, press, select,  # noqa: E402
                        tick, type_into, update, value)

suite = monitorweb.Suite()
log = suite.file("app.log")
suite.write("app.log", "a b INFO c\n")
web = monitorweb.start("monitor_detail_pages_web", suite)

try:
    before = suite.amp_files()

    # Log File on a local file, with a field filter.
    add_profile("Log File", "Errors of app.log")
    check(web.wait_text("Log File Monitor"), web.text())
    check(not web.finds('button[name="click"][value="1268"]'), "no Login for a local file")
    click(1029)  # Browse
    expect_title("Select a Log File to Monitor")
    check(web.find('input[name="name"]').get_attribute("value") == "default.log", "the proposed name")
    check(suite.file("qvm_alrt") in web.text(), web.text())
    web.shot("browse-log-file")
    web.click('button[name="cancel"][value="1"]')
    expect_title(WIZARD)
    type_into(1097, log)
    web.shot("log-file-page")
    click(1171)
    expect_title("Advance Log File Filters")
    tick(1017)
    update()  # the search choice is enabled with filtering
    web.click('input[type="radio"][value="1019"]')
    update()
    select(1053, "White Space")
    type_into(1229, "1000")
    select(1118, "equals")
    type_into(1025, "ERROR")
    web.shot("log-file-filters")
    web.click('button[name="click"][value="1"]')
    answer("Invalid Profile Data", "You must enter a field number (1 - 999).")
    expect_title("Advance Log File Filters")
    type_into(1229, "3")
    web.click('button[name="click"][value="1"]')
    expect_title(WIZARD)
    finish()
    new = [n for n in suite.amp_files() if n not in before]
    check(len(new) == 1, "files: %r" % suite.amp_files())
    logfile = new[0]
    for key, expected in (("MonitorType", "Log File"), ("HostName", log), ("LogFileFilter", "1"),
                          ("LogFileFieldDelim", "32"), ("LogFileField", "3"), ("LogFileComparison", "4"),
                          ("FileComparator", "ERROR")):
        check(suite.stored(logfile, key) == expected, "%s=%r" % (key, suite.stored(logfile, key)))
    before = suite.amp_files()

    # URL with a content test and a login.
    add_profile("URL", "Status page")
    check(web.wait_text("URL Monitor"), web.text())
    press("Next")
    answer("Invalid Profile Data", "You must enter a valid Web Page URL.")
    select(1244, "https://")
    type_into(1097, "127.0.0.1/status")
    tick(1271)
    update()
    select(1118, "contains")
    press("Next")
    answer("Invalid Profile Data", "You must enter a string to search for within the URL text.")
    type_into(1273, "Welcome")
    click(1268)
    expect_title("Enter Login Info")
    type_into(1025, "someone")
    type_into(1008, "not-kept")
    web.shot("enter-login-info")
    web.click('button[name="click"][value="2"]')  # Cancel
    expect_title(WIZARD)
    click(1268)
    expect_title("Enter Login Info")
    check(value(1025) == "", "the cancelled login left no user name")
    type_into(1025, "webuser")
    type_into(1008, "s3cret-word")
    web.click('button[name="click"][value="1"]')
    expect_title(WIZARD)
    click(1268)
    expect_title("Enter Login Info")
    check(value(1025) == "webuser", value(1025))
    check(value(1008) == "" and "s3cret-word" not in web.driver.page_source, "the password is never sent back")
    web.click('button[name="click"][value="1"]')
    expect_title(WIZARD)
    web.shot("url-page")
    finish()
    new = [n for n in suite.amp_files() if n not in before]
    check(len(new) == 1, "files: %r" % suite.amp_files())
    url = new[0]
    for key, expected in (("MonitorType", "URL"), ("HostName", "https://127.0.0.1/status"), ("PortID", "1"),
                          ("HostDesc", "Welcome"), ("UserName", "webuser")):
        check(suite.stored(url, key) == expected, "%s=%r" % (key, suite.stored(url, key)))
    check(suite.stored(url, "Password") not in ("", "s3cret-word"), "the password is stored enciphered")
    before = suite.amp_files()

    # File on an ftp address with its login.
    add_profile("File", "Remote file")
    check(web.wait_text("File Monitor"), web.text())
    select(1244, "ftp://")
    update()
    check(not web.finds('button[name="click"][value="1029"]'), "no Browse for ftp")
    type_into(1097, "127.0.0.1/pub/report.txt")
    click(1268)
    expect_title("Web Server Login")
    type_into(9010, "ftpuser")
    type_into(9015, "ftp-secret")
    web.shot("web-server-login")
    web.click('button[name="click"][value="1"]')
    expect_title(WIZARD)
    tick(1220)
    web.shot("file-page-ftp")
    finish()
    new = [n for n in suite.amp_files() if n not in before]
    check(len(new) == 1, "files: %r" % suite.amp_files())
    ftp = new[0]
    for key, expected in (("MonitorType", "File"), ("HostName", "ftp://127.0.0.1/pub/report.txt"),
                          ("UserName", "ftpuser"), ("FileMonitorFlags", "3")):
        check(suite.stored(ftp, key) == expected, "%s=%r" % (key, suite.stored(ftp, key)))
finally:
    status = monitorweb.stop()

check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
