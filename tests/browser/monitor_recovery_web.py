"""The Recovery page of the edit sheet in headless Chromium, from the main
page of `quorvane monitor ui` on a scratch suite folder with the example
profiles: all three attempts chosen, each configure dialog with OK and
Cancel, the Reboot dialog refusing an empty warning, Select a System with a
typed name (its connection test refused on this machine), and the stored
actions after OK. The network browser is a stand-in file. Screenshots of
the page and of each dialog."""
import os
import shutil
import sys
import tempfile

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
network = os.path.join(suite, "network")
with open(network, "w") as f:
    f.write("WORKGROUP\tFILES\n")


def stored(name, section, key):
    current = None
    with open(os.path.join(datfiles, name), encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("["):
                current = line.strip("[]")
            elif current == section and line.startswith(key + "="):
                return line.split("=", 1)[1]
    return None


web = browser.Browser("monitor_recovery_web")
program = browser.Quorvane(["monitor", "ui", "--app", suite],
                           {"QUORVANE_KEY_FILE": os.path.join(suite, "key"), "QUORVANE_BROWSE_FILE": network})
SHEET = "Edit Alerting and Monitoring Profile"


def expect_title(title):
    if not web.wait_title(title):
        web.shot("unexpected")
        browser.fail("%r instead of %r:\n%s" % (web.title, title, web.text()))


def choose(list_id, text):
    from selenium.webdriver.support.ui import Select
    web.stable(lambda: Select(web.find('select[name="c%d"]' % list_id)).select_by_visible_text(text))


def click(control):
    web.stable(lambda: web.button("click", str(control)).click())


def typed(control, text):
    field = web.find('input[name="c%d"]' % control)
    field.clear()
    if text:
        field.send_keys(text)


try:
    web.open(program.address)
    expect_title("Monitor profiles")
    check(web.profile_button("Local host ping"), web.text())
    expect_title(SHEET)
    web.stable(lambda: web.button("tab", "6").click())
    check(web.wait_text("Do this when the device goes down."), web.text())

    # All three attempts, each enabled by the one before; the tab button
    # posts each choice.
    for list_id, text in ((1053, "Execute a program"), (1118, "Reboot a computer"), (1057, "Execute a program")):
        choose(list_id, text)
        web.stable(lambda: web.button("tab", "6").click())
    check(web.wait_text("Third Attempt"), web.text())
    web.shot("recovery-page")

    # Execute: Cancel, then a command line and OK.
    click(1171)
    expect_title("Configure Execute/Launch Program")
    typed(1021, "/bin/false")
    web.shot("execute-dialog")
    click(2)
    expect_title(SHEET)
    click(1171)
    expect_title("Configure Execute/Launch Program")
    check(web.find('input[name="c1021"]').get_attribute("value") == "", "Cancel kept nothing")
    typed(1021, "/usr/bin/touch " + os.path.join(suite, "recovered"))
    click(1)
    expect_title(SHEET)

    # Reboot: an empty warning is refused; Select a System with a typed name.
    click(1029)
    expect_title("Configure Reboot Computer")
    typed(1211, "")
    click(1)
    expect_title("Invalid Data")
    check("You must enter a valid Warning Message." in web.text(), web.text())
    web.button("answer", "OK").click()
    expect_title("Configure Reboot Computer")
    typed(1211, "Rebooting for recovery")
    click(1197)
    expect_title("Select a System")
    check("FILES" in web.text() or "WORKGROUP" in web.text(), web.text())
    typed(1027, "127.0.0.1")
    typed(1025, "ops")
    web.find('input[name="c1008"]').send_keys("do-not-echo")
    web.shot("select-system")
    click(1)
    expect_title("Warning Unable to Connect to Server")
    check("do-not-echo" not in web.driver.page_source, "the password is not echoed")
    web.button("answer", "OK").click()
    expect_title("Configure Reboot Computer")
    check("\\\\127.0.0.1" in web.text(), web.text())
    check("do-not-echo" not in web.driver.page_source, "the password is not echoed")
    web.shot("reboot-dialog")
    click(1)
    expect_title(SHEET)

    # Third: Cancel only.
    click(1206)
    expect_title("Configure Execute/Launch Program")
    click(2)
    expect_title(SHEET)
    web.button("press", "OK").click()
    # The third action has no command line yet: the page says so.
    expect_title("Invalid Profile Data")
    check("You must correctly configure the execute recovery settings." in web.text(), web.text())
    web.button("answer", "OK").click()
    expect_title(SHEET)
    choose(1057, "Take no action")
    web.button("press", "OK").click()
    expect_title("Monitor profiles")

    check(stored("lert0000.amp", "Recovery", "RecoveryAction1") == "RECOVER_EXEC_APPLICATION",
          stored("lert0000.amp", "Recovery", "RecoveryAction1"))
    check(stored("lert0000.amp", "Recovery", "RecoveryAction2") == "RECOVER_REBOOT",
          stored("lert0000.amp", "Recovery", "RecoveryAction2"))
    check(stored("lert0000.amp", "Recovery_Action1", "RecoverExecCmd") == "/usr/bin/touch " + os.path.join(suite, "recovered"),
          stored("lert0000.amp", "Recovery_Action1", "RecoverExecCmd"))
    password = stored("lert0000.amp", "Recovery_Action2", "RecoverRebootPassword") or ""
    check(password != "do-not-echo", "the reboot password is stored enciphered")
finally:
    web.close()
    program.stop()
    shutil.rmtree(suite, ignore_errors=True)
print("screenshots in " + web.shots)
