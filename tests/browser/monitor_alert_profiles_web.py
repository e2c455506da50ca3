"""The named e-mail and pager alert profiles in headless Chromium, from `quorvane
monitor ui --monitor` on a scratch suite folder with the example profiles
(which watch only this machine) and no mail settings, with a private SMTP
sink on 127.0.0.1: a PING profile added through the wizard with a new
e-mail alert profile ticked, the Email Delivery page that the missing mail
settings bring, and a new web pager on the service "CUSTOM"; Finish writes
two alert profile files and the mail settings. Then, in the edit sheet, the
e-mail profile's Test mails the test message to the sink, the profile is
renamed, the pager's Test is queued, and the pager profile is removed.
Screenshots of every page and dialog."""
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import browser  # noqa: E402
import monitorweb  # noqa: E402
from monitorweb import (SHEET, WIZARD, add_profile, answer, check, click, expect_title, press, select,  # noqa: E402
                        selected, options, tab, tick_row, type_into, update, value)

python = "/usr/bin/python3"
if subprocess.run([python, "-c", "import aiosmtpd"], capture_output=True).returncode != 0:
    browser.skip("python3-aiosmtpd is not installed (scripts/setup installs it)")

suite = monitorweb.Suite()
suite.write("quorvane.ini", "")
mail = suite.file("mail")
os.makedirs(mail)
sink = subprocess.Popen([python, os.path.join(os.environ["QV_SOURCE_DIR"], "tests", "support", "smtp_sink.py"),
                         "--out", mail], stdout=subprocess.PIPE, text=True)
smtp_port = int(sink.stdout.readline().strip())
web = monitorweb.start("monitor_alert_profiles_web", suite, ["--monitor"])


def rap_files():
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(suite.datfiles, "*.rap")))


def rap(name, section, key):
    current = None
    with open(os.path.join(suite.datfiles, name), encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("["):
                current = line.strip("[]")
            elif current == section and line.startswith(key + "="):
                return line.split("=", 1)[1]
    return None


def mail_setting(key):
    current = None
    with open(suite.file("quorvane.ini"), encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("["):
                current = line.strip("[]").lower()
            elif current == "email" and line.startswith(key + "="):
                return line.split("=", 1)[1]
    return None


def shows(text, timeout=browser.WAIT):
    """Waits for text on the window's page as it comes: a page read after a
    dialog closed shows the list its owner filled again, and a status
    window's page loads itself again while lines come."""
    return web.wait_text(text, timeout)


def gone(text, timeout=browser.WAIT):
    """Waits until the window's page, as it comes, no longer holds text."""
    end = time.time() + timeout
    while time.time() < end:
        if text not in web.stable(lambda: web.driver.execute_script("return document.body ? document.body.innerText : ''")):
            return True
        time.sleep(0.1)
    return False


def rows():
    return [r.text for r in web.finds("table.list tbody tr")]


def select_row(row):
    web.click('input[name="s1275"][value="%d"]' % row)
    update()


def wait_mail(text, timeout=browser.WAIT):
    end = time.time() + timeout
    while time.time() < end:
        for path in glob.glob(os.path.join(mail, "*.eml")):
            with open(path, encoding="latin-1") as f:
                if text in f.read():
                    return True
        time.sleep(0.2)
    return False


try:
    # The wizard: PING on this machine.
    before = suite.amp_files()
    add_profile("PING", "Named alerts ping")
    type_into(1097, "127.0.0.1")
    press("Next")
    check(web.wait_text("Audio Alerts"), web.text())
    press("Next")
    check(web.wait_text("Specify E-Mail to send on device failure or reactivation."), web.text())
    check(rows() == [], rows())
    web.shot("email-alert-page")

    # A new e-mail alert profile: a name is needed.
    click(1176)
    expect_title("E-Mail Alert Profile")
    check(value(1068) == "Quorvane Alert", value(1068))
    web.shot("email-alert-profile")
    click(1)
    answer("Invalid Profile Data", "You must enter a valid email profile name.")
    expect_title("E-Mail Alert Profile")
    type_into(1276, "Ops")
    type_into(1016, "ops@localhost")
    click(1)
    expect_title(WIZARD)
    check(shows("Ops"), web.text())
    check(len(rap_files()) == 1, rap_files())
    tick_row(1275, 0, True)
    press("Next")

    # No mail settings yet: the Email Delivery page.
    check(web.wait_text("You have not yet configured Quorvane to deliver email."), web.text())
    type_into(10804, "127.0.0.1:%d" % smtp_port)
    type_into(10805, "monitor@localhost")
    type_into(10806, "desk@localhost")
    web.shot("email-delivery-page")
    press("Next")

    # The Pager Alert page: a web pager on CUSTOM.
    check(web.wait_text("Specify Pager(s) to alert on device failure or reactivation."), web.text())
    click(1176)
    expect_title("Pager Alert Profile")
    check(options(1160) == ["CUSTOM"], options(1160))
    type_into(1276, "Web pager")
    click(1)
    answer("Invalid Profile Data", "You must enter a pager id number.")
    expect_title("Pager Alert Profile")
    type_into(1168, "12")
    select(1160, "CUSTOM")
    update()
    check(selected(1160) == "CUSTOM", selected(1160))
    web.shot("pager-alert-profile")
    for button, title in ((1003, "Advanced Alpha-Numeric Pager Settings"), (4546, "Advanced Web Pager Settings")):
        click(button)
        expect_title(title)
        web.shot(title.lower().replace(" ", "-"))
        click(2)
        expect_title("Pager Alert Profile")
    # The pager's Test is queued while no monitored profile lists the pager,
    # so that no real alert of a profile found down waits before it.
    click(1011)
    expect_title("Test Alert Status")
    check(web.wait_text("Pager Alert"), web.text())
    # The web pager posts to its service; on a loaded machine that can take
    # a while.
    check(shows("Pager alert done.", timeout=150), web.text())
    web.shot("pager-test")
    click(1)
    expect_title("Pager Alert Profile")
    click(1)
    expect_title(WIZARD)
    check(shows("Web pager"), web.text())
    tick_row(1275, 0, True)
    web.shot("pager-alert-page")
    press("Next")
    check(web.wait_text("SNMP Trap Alert"), web.text())
    press("Next")
    check(web.wait_text("First Attempt"), web.text())
    press("Finish")
    expect_title(monitorweb.MAIN)

    amp = suite.new_file(before)
    raps = rap_files()
    check(len(raps) == 2, raps)
    email_rap = [n for n in raps if rap(n, "Profile", "Type") == "EMAIL"]
    pager_rap = [n for n in raps if rap(n, "Profile", "Type") == "PAGER"]
    check(len(email_rap) == 1 and len(pager_rap) == 1, raps)
    emails = suite.stored_list(amp, "Alert_Email_List")
    pagers = suite.stored_list(amp, "Alert_Pager_List")
    check(len(emails) == 1 and emails[0].endswith(email_rap[0]), emails)
    check(len(pagers) == 1 and pagers[0].endswith(pager_rap[0]), pagers)
    check(rap(pager_rap[0], "Pager", "WebPageUrl").startswith("CUSTOM/http://"),
          rap(pager_rap[0], "Pager", "WebPageUrl"))
    for key, expected in (("eMailType", "SMTP"), ("SMTPServer", "127.0.0.1:%d" % smtp_port),
                          ("From", "monitor@localhost"), ("ReplyTo", "desk@localhost")):
        check(mail_setting(key) == expected, "%s=%r" % (key, mail_setting(key)))

    # The edit sheet: the e-mail profile's Test reaches the sink.
    monitorweb.edit("Named alerts ping")
    expect_title(SHEET)
    tab(3)
    check(web.wait_text("Email Profiles"), web.text())
    select_row(0)
    click(1177)
    expect_title("E-Mail Alert Profile")
    click(1011)
    expect_title("Test Alert Status")
    check(web.wait_text("E-Mail Alert"), web.text())
    check(wait_mail("The following alert is only a test."), os.listdir(mail))
    check(wait_mail('An alert has been generated for profile "TEST".'), os.listdir(mail))
    check(shows("Email alert done.", timeout=60), web.text())
    web.shot("email-test")
    click(1)
    expect_title("E-Mail Alert Profile")
    type_into(1276, "Operators")
    click(1)
    expect_title(SHEET)
    check(shows("Operators"), web.text())
    check(rap(email_rap[0], "Profile", "Description") == "Operators", rap(email_rap[0], "Profile", "Description"))

    # The pager profile is removed.
    tab(4)
    check(web.wait_text("Pager Profiles"), web.text())
    select_row(0)
    click(1177)
    expect_title("Pager Alert Profile")
    click(2)
    expect_title(SHEET)
    # The list is filled again after the dialog closed, before the page.
    check(shows("Web pager"), web.text())
    select_row(0)
    click(1175)
    answer("Confirm Alert Profile Removal",
           "This will remove the selected alert profile from all monitoring profiles. Do you wish to proceed?", "Cancel")
    expect_title(SHEET)
    check(pager_rap[0] in rap_files(), rap_files())
    check(shows("Web pager"), web.text())
    select_row(0)
    click(1175)
    answer("Confirm Alert Profile Removal", "Do you wish to proceed?", "OK")
    expect_title(SHEET)
    check(pager_rap[0] not in rap_files(), rap_files())
    check(gone("Web pager"), rows())
    web.shot("pager-removed")
    press("OK")
    expect_title(monitorweb.MAIN)
    check(suite.stored_list(amp, "Alert_Pager_List") == [], suite.stored_list(amp, "Alert_Pager_List"))
finally:
    status = monitorweb.stop()
    sink.terminate()
    sink.wait(timeout=10)

check(status == 0, "exit status %s\n%s" % (status, monitorweb.program.errors))
print("screenshots in " + web.shots)
