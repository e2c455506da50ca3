"""The URL, File and Log File pages of the add wizard in headless Chromium,
from the main page of `quorvane monitor ui` on a scratch suite folder with
the example profiles: a Log File profile on a local file with a field
filter (a refused field number first), a URL profile with a content test
and a login (a refused empty URL and a cancelled login first), and a File
profile on an ftp address with its login. Screenshots of each page and
dialog."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import browser  # noqa: E402

check = browser.check
source = os.environ["QV_SOURCE_DIR"]
suite = tempfile.mkdtemp(prefix="qv-suite-")
datfiles = os.path.join(suite, "qvm_alrt", "datfiles")
os.makedirs(datfiles)
shutil.copy(os.path.join(source, "examples", "rivid.ini"), os.path.join(suite, "qvm_alrt", "rivid.ini"))
examples = os.path.join(source, "examples", "monitor")
for name in sorted(os.listdir(examples)):
    if name.endswith(".amp"):
        shutil.copy(os.path.join(examples, name), os.path.join(datfiles, name))
log = os.path.join(suite, "app.log")
with open(log, "w") as f:
    f.write("a b INFO c\n")


def amp_files():
    return sorted(n for n in os.listdir(datfiles) if n.endswith(".amp"))


def stored(name, key, section="Monitor"):
    current = None
    with open(os.path.join(datfiles, name), encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("["):
                current = line.strip("[]")
            elif current == section and line.startswith(key + "="):
                return line.split("=", 1)[1]
    return None


web = browser.Browser("monitor_detail_pages_web")
program = browser.Quorvane(["monitor", "ui", "--app", suite], {"QUORVANE_KEY_FILE": os.path.join(suite, "key")})
WIZARD = "Create Alerting and Monitoring Profile"


def expect_title(title):
    if not web.wait_title(title):
        web.shot("unexpected")
        browser.fail("%r instead of %r:\n%s" % (web.title, title, web.text()))


def select(control, text):
    from selenium.webdriver.support.ui import Select
    web.stable(lambda: Select(web.find('select[name="c%d"]' % control)).select_by_visible_text(text))


def type_into(control, text):
    def do():
        field = web.find('input[name="c%d"]' % control)
        field.clear()
        field.send_keys(text)
    web.stable(do)


def value(control):
    return web.find('input[name="c%d"]' % control).get_attribute("value")


def click(control):
    web.stable(lambda: web.button("click", str(control)).click())


def press(name):
    web.stable(lambda: web.button("press", name).click())


def tick(control, on=True):
    def do():
        box = web.find('input[name="k%d"][type="checkbox"]' % control)
        if box.is_selected() != on:
            box.click()
    web.stable(do)


def update():
    """Sends the fields and presses nothing (the form's hidden default)."""
    web.stable(lambda: web.driver.execute_script("arguments[0].click()", web.button("update", "1")))


def answer(title, text, button="OK"):
    expect_title(title)
    check(text in web.text(), web.text())
    web.shot(title.lower().replace(" ", "-"))
    web.stable(lambda: web.button("answer", button).click())


def add_profile(type_name, description):
    """The wizard's General page: the type and a description, then Next."""
    web.stable(lambda: web.button("add", "1").click())
    expect_title(WIZARD)

    def choose():
        from selenium.webdriver.support.ui import Select
        options = web.finds('select[name="c1053"] option')
        index = [i for i, o in enumerate(options) if o.text.startswith(type_name + " ")][0]
        Select(web.find('select[name="c1053"]')).select_by_index(index)
    web.stable(choose)
    type_into(1055, description)
    press("Next")
    check(web.wait_text("Protocol Details"), web.text())


def finish():
    """Next through the alert pages, then Finish."""
    end = time.time() + 60
    while time.time() < end:
        if web.finds('button[name="press"][value="Finish"]:not([disabled])'):
            press("Finish")
            expect_title("Monitor profiles")
            return
        press("Next")
    browser.fail("no Finish:\n" + web.text())


try:
    web.open(program.address)
    expect_title("Monitor profiles")
    before = amp_files()

    # Log File on a local file, with a field filter.
    add_profile("Log File", "Errors of app.log")
    check(web.wait_text("Log File Monitor"), web.text())
    check(not web.finds('button[name="click"][value="1268"]'), "no Login for a local file")
    click(1029)  # Browse
    expect_title("Select a Log File to Monitor")
    check(web.find('input[name="name"]').get_attribute("value") == "default.log", "the proposed name")
    check(os.path.join(suite, "qvm_alrt") in web.text(), web.text())
    web.shot("browse-log-file")
    web.stable(lambda: web.button("cancel", "1").click())
    expect_title(WIZARD)
    type_into(1097, log)
    web.shot("log-file-page")
    click(1171)
    expect_title("Advance Log File Filters")
    tick(1017)
    update()  # the search choice is enabled with filtering
    web.stable(lambda: web.find('input[type="radio"][value="1019"]').click())
    update()
    select(1053, "White Space")
    type_into(1229, "1000")
    select(1118, "equals")
    type_into(1025, "ERROR")
    web.shot("log-file-filters")
    web.stable(lambda: web.button("click", "1").click())
    answer("Invalid Profile Data", "You must enter a field number (1 - 999).")
    expect_title("Advance Log File Filters")
    type_into(1229, "3")
    web.stable(lambda: web.button("click", "1").click())
    expect_title(WIZARD)
    finish()
    new = [n for n in amp_files() if n not in before]
    check(len(new) == 1, "files: %r" % amp_files())
    logfile = new[0]
    for key, expected in (("MonitorType", "Log File"), ("HostName", log), ("LogFileFilter", "1"),
                          ("LogFileFieldDelim", "32"), ("LogFileField", "3"), ("LogFileComparison", "4"),
                          ("FileComparator", "ERROR")):
        check(stored(logfile, key) == expected, "%s=%r" % (key, stored(logfile, key)))
    before = amp_files()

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
    web.stable(lambda: web.button("click", "2").click())  # Cancel
    expect_title(WIZARD)
    click(1268)
    expect_title("Enter Login Info")
    check(value(1025) == "", "the cancelled login left no user name")
    type_into(1025, "webuser")
    type_into(1008, "s3cret-word")
    web.stable(lambda: web.button("click", "1").click())
    expect_title(WIZARD)
    click(1268)
    expect_title("Enter Login Info")
    check(value(1025) == "webuser", value(1025))
    check(value(1008) == "" and "s3cret-word" not in web.driver.page_source, "the password is never sent back")
    web.stable(lambda: web.button("click", "1").click())
    expect_title(WIZARD)
    web.shot("url-page")
    finish()
    new = [n for n in amp_files() if n not in before]
    check(len(new) == 1, "files: %r" % amp_files())
    url = new[0]
    for key, expected in (("MonitorType", "URL"), ("HostName", "https://127.0.0.1/status"), ("PortID", "1"),
                          ("HostDesc", "Welcome"), ("UserName", "webuser")):
        check(stored(url, key) == expected, "%s=%r" % (key, stored(url, key)))
    check(stored(url, "Password") not in ("", "s3cret-word"), "the password is stored enciphered")
    before = amp_files()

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
    web.stable(lambda: web.button("click", "1").click())
    expect_title(WIZARD)
    tick(1220)
    web.shot("file-page-ftp")
    finish()
    new = [n for n in amp_files() if n not in before]
    check(len(new) == 1, "files: %r" % amp_files())
    ftp = new[0]
    for key, expected in (("MonitorType", "File"), ("HostName", "ftp://127.0.0.1/pub/report.txt"),
                          ("UserName", "ftpuser"), ("FileMonitorFlags", "3")):
        check(stored(ftp, key) == expected, "%s=%r" % (key, stored(ftp, key)))
finally:
    web.close()
    status = program.stop()
    shutil.rmtree(suite, ignore_errors=True)

check(status == 0, "exit status %s\n%s" % (status, program.errors))
print("screenshots in " + web.shots)
