"""The ODBC, NT Service and NT EventLog pages of the add wizard in headless
Chromium, from the main page of `quorvane monitor ui` on a scratch suite
folder with the example profiles. ODBC through private odbcinst.ini and
odbc.ini with an SQLite data source "qvtest": Browse lists it and fills the
data source, the query dialog refuses "delete from t" and takes "select
count(*) from t". The service page lists the stand-in's units and stores the
chosen unit; the event-log page lists the stand-in journal's sources under
their logs, and the Advanced Event Filters dialog makes a filter.
Screenshots of each page and dialog."""
import os
import shutil
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import browser  # noqa: E402

check = browser.check
source = os.environ["QV_SOURCE_DIR"]
driver = next((p for p in ("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                           "/usr/lib/odbc/libsqlite3odbc.so") if os.path.exists(p)), None)
if not driver:
    browser.skip("the SQLite ODBC driver is not installed")
suite = tempfile.mkdtemp(prefix="qv-suite-")
datfiles = os.path.join(suite, "qvm_alrt", "datfiles")
os.makedirs(datfiles)
shutil.copy(os.path.join(source, "examples", "rivid.ini"), os.path.join(suite, "qvm_alrt", "rivid.ini"))
examples = os.path.join(source, "examples", "monitor")
for name in sorted(os.listdir(examples)):
    if name.endswith(".amp"):
        shutil.copy(os.path.join(examples, name), os.path.join(datfiles, name))

database = os.path.join(suite, "qvtest.db")
with sqlite3.connect(database) as db:
    db.execute("CREATE TABLE t (id INTEGER)")
    db.execute("INSERT INTO t VALUES (1)")
with open(os.path.join(suite, "odbcinst.ini"), "w") as f:
    f.write("[QV SQLite3]\nDriver=%s\nThreading = 1\n" % driver)
with open(os.path.join(suite, "odbc.ini"), "w") as f:
    f.write("[qvtest]\nDriver=QV SQLite3\nDatabase=%s\n" % database)
units = os.path.join(suite, "units.txt")
with open(units, "w") as f:
    f.write("cron.service\tRegular background program processing daemon\nssh.service\tOpenBSD Secure Shell server\n")
journal = os.path.join(suite, "journal.json")
with open(journal, "w") as f:
    for stamp, ident, facility in ((1, "sshd", 4), (2, "cron", 9), (3, "myapp", 1)):
        f.write('{"__REALTIME_TIMESTAMP":"%d000000","SYSLOG_IDENTIFIER":"%s","SYSLOG_FACILITY":"%d","MESSAGE":"m"}\n'
                % (stamp, ident, facility))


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


def stored_list(name, section):
    values, current = [], None
    with open(os.path.join(datfiles, name), encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("["):
                current = line.strip("[]")
            elif current == section and "=" in line and not line.startswith(section + "="):
                values.append(line.split("=", 1)[1])
    return values


web = browser.Browser("monitor_db_pages_web")
env = {"QUORVANE_KEY_FILE": os.path.join(suite, "key"), "ODBCSYSINI": suite, "ODBCINI": os.path.join(suite, "odbc.ini"),
       "QUORVANE_UNITS_FILE": units, "QUORVANE_JOURNAL_FILE": journal}
program = browser.Quorvane(["monitor", "ui", "--app", suite], env)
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
        field = web.find('[name="c%d"]' % control)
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


def tick_row(control, row, on):
    def do():
        box = web.find('input[name="x%d"][value="%d"]' % (control, row))
        if box.is_selected() != on:
            box.click()
    web.stable(do)


def update():
    web.stable(lambda: web.driver.execute_script("arguments[0].click()", web.button("update", "1")))


def answer(title, text, button="OK"):
    expect_title(title)
    check(text in web.text(), web.text())
    web.shot(title.lower().replace(" ", "-"))
    web.stable(lambda: web.button("answer", button).click())


def add_profile(type_name, description):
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
    if web.wait_title("Invalid Profile Type", timeout=3):
        web.stable(lambda: web.button("answer", "OK").click())
    check(web.wait_text("Protocol Details"), web.text())


def finish():
    end = time.time() + 60
    while time.time() < end:
        if web.finds('button[name="press"][value="Finish"]:not([disabled])'):
            press("Finish")
            expect_title("Monitor profiles")
            return
        press("Next")
    browser.fail("no Finish:\n" + web.text())


def new_file(before):
    new = [n for n in amp_files() if n not in before]
    check(len(new) == 1, "files: %r" % amp_files())
    return new[0]


try:
    web.open(program.address)
    expect_title("Monitor profiles")

    # ODBC.
    before = amp_files()
    add_profile("ODBC", "Test database")
    check(web.wait_text("ODBC Monitor"), web.text())
    press("Next")
    answer("Invalid Profile Data", "You must enter a valid ODBC data source name.")
    click(1117)
    expect_title("Select Data Source")
    check("qvtest" in web.text(), web.text())
    select(1300, "qvtest")
    web.shot("select-data-source")
    web.stable(lambda: web.button("click", "1").click())
    expect_title(WIZARD)
    check(value(1026) == "qvtest", "data source %r" % value(1026))
    click(1171)
    expect_title("Configure Custom SQL Query")
    tick(1256)
    update()
    type_into(1257, "delete from t")
    web.shot("custom-sql-query")
    web.stable(lambda: web.button("click", "1").click())
    answer("Invalid Query", "Only SQL Query statements are allowed.")
    expect_title("Configure Custom SQL Query")
    type_into(1257, "select count(*) from t")
    web.stable(lambda: web.button("click", "1").click())
    expect_title(WIZARD)
    web.shot("odbc-page")
    finish()
    odbc = new_file(before)
    for key, expected in (("MonitorType", "ODBC"), ("HostName", "qvtest"), ("EnableODBCQuery", "1"),
                          ("ODBCQuery", "select count(*) from t")):
        check(stored(odbc, key) == expected, "%s=%r" % (key, stored(odbc, key)))

    # NT Service.
    before = amp_files()
    add_profile("NT Service", "Secure shell")
    check(web.wait_text("NT Service Monitor"), web.text())
    check("Local System" in web.text(), web.text())
    select(1118, "OpenBSD Secure Shell server")
    web.shot("nt-service-page")
    finish()
    service = new_file(before)
    for key, expected in (("MonitorType", "NT Service"), ("HostName", "OpenBSD Secure Shell server"),
                          ("HostPath", "ssh.service")):
        check(stored(service, key) == expected, "%s=%r" % (key, stored(service, key)))

    # NT EventLog.
    before = amp_files()
    add_profile("NT EventLog", "Secure shell events")
    check(web.wait_text("Event Log Settings"), web.text())
    for name in ("All Sources", "cron", "myapp", "sshd", "Error", "Audit Failure"):
        check(name in web.text(), name + " missing:\n" + web.text())
    tick_row(1250, 0, False)  # " All Sources" off: every source off
    update()
    check(not web.finds('input[name="x1250"]:checked'), "every source unchecked")
    press("Next")
    answer("Invalid Service Selection", "Select at least one Event Source")
    boxes = web.finds('input[name="x1250"][type="checkbox"]')
    texts = [web.driver.execute_script("return arguments[0].closest('tr').textContent", b) for b in boxes]
    found = [int(b.get_attribute("value")) for b, t in zip(boxes, texts) if "sshd" in t]
    check(found, "no sshd row: %r" % texts)
    sshd = found[0]
    tick_row(1250, sshd, True)
    update()
    click(1171)
    expect_title("Advanced Event Filters")
    tick(1017)
    update()
    type_into(1025, "publickey")
    web.shot("advanced-event-filters")
    web.stable(lambda: web.button("click", "1").click())
    expect_title(WIZARD)
    web.shot("event-log-page")
    finish()
    events = new_file(before)
    for key, expected in (("MonitorType", "NT Event"), ("HostName", "NT EventLog"), ("EventAllSources", "0"),
                          ("EventFilter", "1")):
        check(stored(events, key) == expected, "%s=%r" % (key, stored(events, key)))
    check(stored_list(events, "Monitor_Event_Sec") == ["sshd"], repr(stored_list(events, "Monitor_Event_Sec")))
    check(stored(events, "Enabled", "EVL_Monitor") == "1" and stored(events, "Param1", "EVL_Monitor") == "publickey",
          "the filter")
finally:
    web.close()
    status = program.stop()
    shutil.rmtree(suite, ignore_errors=True)

check(status == 0, "exit status %s\n%s" % (status, program.errors))
print("screenshots in " + web.shots)
