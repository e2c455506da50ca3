"""The Recovery page of the edit sheet in headless Chromium, from the main
page of `quorvane monitor ui` on a scratch suite folder with the example
profiles: all three attempts chosen, each configure dialog with OK and
Cancel, the Reboot dialog refusing an empty warning, Select a System with a
typed name (its connection test refused on this machine), and the stored
actions after OK. The network browser is a stand-in file. Screenshots of
the page and of each dialog."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import monitorweb  # noqa: E402
from monitorweb import SHEET, check, click, expect_title, press, select, tab, type_into  # noqa: E402

suite = monitorweb.Suite()
suite.write("network", "WORKGROUP\tFILES\n")
web = monitorweb.start("monitor_recovery_web", suite, env={"QUORVANE_BROWSE_FILE": suite.file("network")})

try:
    check(web.profile_button("Local host ping"), web.text())
    expect_title(SHEET)
    tab(6)
    check(web.wait_text("Do this when the device goes down."), web.text())

    # All three attempts, each enabled by the one before; the tab button
    # posts each choice.
    for list_id, text in ((1053, "Execute a program"), (1118, "Reboot a computer"), (1057, "Execute a program")):
        select(list_id, text)
        tab(6)
    check(web.wait_text("Third Attempt"), web.text())
    web.shot("recovery-page")

    # Execute: Cancel, then a command line and OK.
    click(1171)
    expect_title("Configure Execute/Launch Program")
    type_into(1021, "/bin/false")
    web.shot("execute-dialog")
    click(2)
    expect_title(SHEET)
    click(1171)
    expect_title("Configure Execute/Launch Program")
    check(web.find('input[name="c1021"]').get_attribute("value") == "", "Cancel kept nothing")
    type_into(1021, "/usr/bin/touch " + suite.file("recovered"))
    click(1)
    expect_title(SHEET)

    # Reboot: an empty warning is refused; Select a System with a typed name.
    click(1029)
    expect_title("Configure Reboot Computer")
    type_into(1211, "")
    click(1)
    expect_title("Invalid Data")
    check("You must enter a valid Warning Message." in web.text(), web.text())
    web.click('button[name="answer"][value="OK"]')
    expect_title("Configure Reboot Computer")
    type_into(1211, "Rebooting for recovery")
    click(1197)
    expect_title("Select a System")
    check("FILES" in web.text() or "WORKGROUP" in web.text(), web.text())
    type_into(1027, "127.0.0.1")
    type_into(1025, "ops")
    web.find('input[name="c1008"]').send_keys("do-not-echo")
    web.shot("select-system")
    click(1)
    expect_title("Warning Unable to Connect to Server")
    check("do-not-echo" not in web.driver.page_source, "the password is not echoed")
    web.click('button[name="answer"][value="OK"]')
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
    press("OK")
    # The third action has no command line yet: the page says so.
    expect_title("Invalid Profile Data")
    check("You must correctly configure the execute recovery settings." in web.text(), web.text())
    web.click('button[name="answer"][value="OK"]')
    expect_title(SHEET)
    select(1057, "Take no action")
    press("OK")
    expect_title("Monitor profiles")

    check(suite.stored("lert0000.amp", "RecoveryAction1", "Recovery") == "RECOVER_EXEC_APPLICATION",
          suite.stored("lert0000.amp", "RecoveryAction1", "Recovery"))
    check(suite.stored("lert0000.amp", "RecoveryAction2", "Recovery") == "RECOVER_REBOOT",
          suite.stored("lert0000.amp", "RecoveryAction2", "Recovery"))
    check(suite.stored("lert0000.amp", "RecoverExecCmd", "Recovery_Action1") == "/usr/bin/touch " + suite.file("recovered"),
          suite.stored("lert0000.amp", "RecoverExecCmd", "Recovery_Action1"))
    password = suite.stored("lert0000.amp", "RecoverRebootPassword", "Recovery_Action2") or ""
    check(password != "do-not-echo", "the reboot password is stored enciphered")
finally:
    status = monitorweb.stop()
check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
