"""The option sheet "Alerting and Monitoring Options" in headless Chromium,
from the Options button of `quorvane monitor ui` on a scratch suite folder
with the example profiles: the General page (threads stored and shown
again, a refused count, Clear All Pending Alert), the Auto Report page
(every 2 hours), the Language page (the tree, an item refused with "}",
Add "french", an edited item saved, Find/Replace) and the service page
(its record in quorvane's own file, the password never on the page nor in
clear). Screenshots of each page and dialog."""
import os
import stat
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import monitorweb  # noqa: E402
from monitorweb import MAIN, answer, check, click, expect_title, options, press, select, tab, tick, type_into, update, value  # noqa: E402

OPTIONS = "Alerting and Monitoring Options"
PASSWORD = "not-for-the-page"

suite = monitorweb.Suite()
queue = suite.file("qvm_alrt", "queue")
os.makedirs(queue, exist_ok=True)
pending = os.path.join(queue, "lert0001.eap")
with open(pending, "w") as f:
    f.write("[Alert]\r\n")
web = monitorweb.start("monitor_options_web", suite)


def ini_value(relative, section, key):
    current = None
    with open(suite.file(relative), encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("["):
                current = line.strip("[]")
            elif current == section and line.startswith(key + "="):
                return line.split("=", 1)[1]
    return None


def open_options():
    web.click('button[name="options"][value="1"]')
    expect_title(OPTIONS)


def select_item(label):
    """Selects the tree item of that label and sends the form."""
    def do():
        for item in web.finds('ul.tree label'):
            if item.text.strip() == label:
                item.find_element(web.by.CSS_SELECTOR, "input").click()
                return
        monitorweb.fail("no tree item %r:\n%s" % (label, web.text()))
    web.stable(do)
    update()


def template(name):
    with open(suite.file("qvm_alrt", "template", name), encoding="latin-1", newline="") as f:
        return f.read()


try:
    # General: 12 threads stored and shown again; 101 refused.
    open_options()
    check(web.wait_text("Monitor Threads"), web.text())
    web.shot("general-page")
    type_into(1030, "101")
    press("OK")
    answer("Invalid Profile Data", "Number of threads must be between 1 and 100")
    expect_title(OPTIONS)
    type_into(1030, "12")
    press("OK")
    expect_title(MAIN)
    check(ini_value("qvm_alrt/qvm_alrt.ini", "General", "Thread") == "12",
          ini_value("qvm_alrt/qvm_alrt.ini", "General", "Thread"))
    open_options()
    check(value(1030) == "12", value(1030))

    # Clear All Pending Alert: No keeps the queue, Yes empties it.
    click(1120)
    answer("Clear Alerts", "Are you sure you want to clear all pending Alerts?", "No")
    expect_title(OPTIONS)
    check(os.path.exists(pending), "No keeps the queue")
    click(1120)
    answer("Clear Alerts", "Are you sure you want to clear all pending Alerts?", "Yes")
    expect_title(OPTIONS)
    check(not os.path.exists(pending), "Yes empties the queue")

    # Auto Report every 2 hours.
    tab(1)
    check(web.wait_text("Generate Summary Report"), web.text())
    tick(1017)
    update()
    type_into(1021, suite.file("auto.htm"))
    type_into(1127, "2")
    select(1118, "hours")
    update()
    web.shot("auto-report-page")

    # Language: the default, the tree, a refused "}", Add "french".
    tab(2)
    check(web.wait_text("Report Items:"), web.text())
    check("ENGLISH (Default)" in options(1171), options(1171))
    select_item("Profile")
    check(value(1180) == "Profile", value(1180))
    web.shot("language-page")
    type_into(1180, "Profile}")
    update()
    answer("Report Editor", "The text of an item cannot contain '}'.")
    expect_title(OPTIONS)
    check(value(1180) == "Profile", value(1180))
    click(1173)
    expect_title("Add New Report Language")
    type_into(1190, "french")
    web.shot("add-language")
    click(1)
    expect_title(OPTIONS)
    check("french" in options(1171), options(1171))
    check(template("french.org") == template("ENGLISH.RPL"), "the initial copy is the base language")
    select_item("Profile")
    type_into(1180, "Profil")
    update()
    click(1183)
    # The save may end after the page came back on a busy machine.
    english = template("ENGLISH.RPL")
    wanted = english.replace("<Alert_Column_Profile>{Profile}", "<Alert_Column_Profile>{Profil}")
    end = time.time() + monitorweb.browser.WAIT
    while template("french.rpl") != wanted and time.time() < end:
        time.sleep(0.2)
    french = template("french.rpl")
    check(french == wanted, "only the braces changed:\n" + french)

    # Find/Replace: not found, then Replace All.
    click(1178)
    expect_title("Find/Replace")
    type_into(1202, "no such text")
    update()
    web.shot("find-replace")
    click(1205)
    answer("Find/Replace", "String Not Found!")
    expect_title("Find/Replace")
    type_into(1202, "Shortest")
    type_into(1203, "Least")
    update()
    click(1207)
    answer("Replace", "1 Items replaced")
    expect_title("Find/Replace")
    click(2)
    expect_title(OPTIONS)
    click(1183)
    end = time.time() + monitorweb.browser.WAIT
    while "{Least}" not in template("french.rpl") and time.time() < end:
        time.sleep(0.2)
    check("{Least}" in template("french.rpl"), "Replace All saved")

    # The service page: quorvane's own record.
    tab(3)
    check(web.wait_text("Run Alerting and Monitoring as an NT Service"), web.text())
    tick(1296)
    update()
    type_into(1297, "monitor")
    type_into(1298, PASSWORD)
    update()
    web.shot("service-page")
    check(PASSWORD not in web.driver.page_source, "the password never reaches the page")
    press("OK")
    expect_title(MAIN)

    check(ini_value("qvm_alrt/qvm_alrt.ini", "AutoReport", "SaveEvery") == "120",
          ini_value("qvm_alrt/qvm_alrt.ini", "AutoReport", "SaveEvery"))
    check(ini_value("qvm_alrt/qvm_alrt.ini", "AutoReport", "GenerateReport") == "1", "report on")
    record = suite.file("quorvane_service.ini")
    check(os.path.exists(record), "the service record is written")
    check(stat.S_IMODE(os.stat(record).st_mode) == 0o600, oct(os.stat(record).st_mode))
    with open(record, encoding="latin-1") as f:
        text = f.read()
    check(PASSWORD not in text, "the password is stored enciphered:\n" + text)
    check(ini_value("quorvane_service.ini", "Service", "RunAsService") == "1", text)
    check(ini_value("quorvane_service.ini", "Service", "UserName") == "monitor", text)

    # Reopened, the service page shows the record again without its text.
    open_options()
    tab(3)
    check(web.wait_text("Run Alerting and Monitoring as an NT Service"), web.text())
    check(value(1297) == "monitor", value(1297))
    check(PASSWORD not in web.driver.page_source, "the stored password stays off the page")
    press("Cancel")
    expect_title(MAIN)
finally:
    status = monitorweb.stop()
check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
