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
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import browser  # noqa: E402
import monitorweb  # noqa: E402
from monitorweb import (WIZARD, add_profile, answer, check, click, expect_title, finish, press, select,  # noqa: E402
                        tick, tick_row, type_into, update, value)

driver = next((p for p in ("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                           "/usr/lib/odbc/libsqlite3odbc.so") if os.path.exists(p)), None)
if not driver:
    browser.skip("the SQLite ODBC driver is not installed")
suite = monitorweb.Suite()
database = suite.file("qvtest.db")
with sqlite3.connect(database) as db:
    db.execute("CREATE TABLE t (id INTEGER)")
    db.execute("INSERT INTO t VALUES (1)")
suite.write("odbcinst.ini", "[QV SQLite3]\nDriver=%s\nThreading = 1\n" % driver)
suite.write("odbc.ini", "[qvtest]\nDriver=QV SQLite3\nDatabase=%s\n" % database)
suite.write("units.txt", "cron.service\tRegular background program processing daemon\n"
                         "ssh.service\tOpenBSD Secure Shell server\n")
suite.write("journal.json", "".join(
    '{"__REALTIME_TIMESTAMP":"%d000000","SYSLOG_IDENTIFIER":"%s","SYSLOG_FACILITY":"%d","MESSAGE":"m"}\n'
    % (stamp, ident, facility) for stamp, ident, facility in ((1, "sshd", 4), (2, "cron", 9), (3, "myapp", 1))))
web = monitorweb.start("monitor_db_pages_web", suite,
                       env={"ODBCSYSINI": suite.path, "ODBCINI": suite.file("odbc.ini"),
                            "QUORVANE_UNITS_FILE": suite.file("units.txt"), "QUORVANE_JOURNAL_FILE": suite.file("journal.json")})

try:
    # ODBC.
    before = suite.amp_files()
    add_profile("ODBC", "Test database")
    check(web.wait_text("ODBC Monitor"), web.text())
    press("Next")
    answer("Invalid Profile Data", "You must enter a valid ODBC data source name.")
    click(1117)
    expect_title("Select Data Source")
    check("qvtest" in web.text(), web.text())
    select(1300, "qvtest")
    web.shot("select-data-source")
    web.click('button[name="click"][value="1"]')
    expect_title(WIZARD)
    check(value(1026) == "qvtest", "data source %r" % value(1026))
    click(1171)
    expect_title("Configure Custom SQL Query")
    tick(1256)
    update()
    type_into(1257, "delete from t")
    web.shot("custom-sql-query")
    web.click('button[name="click"][value="1"]')
    answer("Invalid Query", "Only SQL Query statements are allowed.")
    expect_title("Configure Custom SQL Query")
    type_into(1257, "select count(*) from t")
    web.click('button[name="click"][value="1"]')
    expect_title(WIZARD)
    web.shot("odbc-page")
    finish()
    odbc = suite.new_file(before)
    for key, expected in (("MonitorType", "ODBC"), ("HostName", "qvtest"), ("EnableODBCQuery", "1"),
                          ("ODBCQuery", "select count(*) from t")):
        check(suite.stored(odbc, key) == expected, "%s=%r" % (key, suite.stored(odbc, key)))

    # NT Service.
    before = suite.amp_files()
    add_profile("NT Service", "Secure shell")
    check(web.wait_text("NT Service Monitor"), web.text())
    check("Local System" in web.text(), web.text())
    select(1118, "OpenBSD Secure Shell server")
    web.shot("nt-service-page")
    finish()
    service = suite.new_file(before)
    for key, expected in (("MonitorType", "NT Service"), ("HostName", "OpenBSD Secure Shell server"),
                          ("HostPath", "ssh.service")):
        check(suite.stored(service, key) == expected, "%s=%r" % (key, suite.stored(service, key)))

    # NT EventLog.
    before = suite.amp_files()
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
    web.click('button[name="click"][value="1"]')
    expect_title(WIZARD)
    web.shot("event-log-page")
    finish()
    events = suite.new_file(before)
    for key, expected in (("MonitorType", "NT Event"), ("HostName", "NT EventLog"), ("EventAllSources", "0"),
                          ("EventFilter", "1")):
        check(suite.stored(events, key) == expected, "%s=%r" % (key, suite.stored(events, key)))
    check(suite.stored_list(events, "Monitor_Event_Sec") == ["sshd"], repr(suite.stored_list(events, "Monitor_Event_Sec")))
    check(suite.stored(events, "Enabled", "EVL_Monitor") == "1" and suite.stored(events, "Param1", "EVL_Monitor") == "publickey",
          "the filter")
finally:
    status = monitorweb.stop()

check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
