"""What the browser checks of `quorvane monitor ui` share: a scratch suite
folder holding examples/rivid.ini and the example monitor profiles (which
watch only this machine), the program started on it, and the steps that
drive its pages: waiting for a window, filling and reading fields, pressing
buttons, answering message boxes, adding a profile through the wizard.

A check starts one program and one browser:

    import monitorweb
    from monitorweb import check, expect_title, press, ...
    suite = monitorweb.Suite()
    web = monitorweb.start("my_check_web", suite)
    try:
        ...
    finally:
        status = monitorweb.stop()

Controls are named as the web renderer names them: "c<id>" for a field or
list, "k<id>" for a check box, "x<id>" for the rows of a check list, and
buttons by their (name, value) pair.
"""
import os
import shutil
import tempfile
import time

import browser

check = browser.check
fail = browser.fail
MAIN = "Monitor profiles"
WIZARD = "Create Alerting and Monitoring Profile"
SHEET = "Edit Alerting and Monitoring Profile"

web = None
program = None
suite = None


class Suite:
    """A scratch suite folder with the example profiles in qvm_alrt/datfiles."""

    def __init__(self):
        source = os.environ["QV_SOURCE_DIR"]
        self.path = tempfile.mkdtemp(prefix="qv-suite-")
        self.datfiles = os.path.join(self.path, "qvm_alrt", "datfiles")
        os.makedirs(self.datfiles)
        shutil.copy(os.path.join(source, "examples", "rivid.ini"), os.path.join(self.path, "qvm_alrt", "rivid.ini"))
        examples = os.path.join(source, "examples", "monitor")
        for name in sorted(os.listdir(examples)):
            if name.endswith(".amp"):
                shutil.copy(os.path.join(examples, name), os.path.join(self.datfiles, name))

    def file(self, *parts):
        return os.path.join(self.path, *parts)

    def write(self, relative, text):
        """Writes a file of the suite folder as it stands (no newline translation)."""
        with open(self.file(relative), "w", newline="") as f:
            f.write(text)

    def amp_files(self):
        return sorted(n for n in os.listdir(self.datfiles) if n.endswith(".amp"))

    def new_file(self, before):
        """The one profile file that is not in before."""
        new = [n for n in self.amp_files() if n not in before]
        check(len(new) == 1, "files: %r" % self.amp_files())
        return new[0]

    def _lines(self, name):
        with open(os.path.join(self.datfiles, name), encoding="latin-1") as f:
            for line in f:
                yield line.rstrip("\r\n")

    def stored(self, name, key, section="Monitor"):
        """The value of key in a profile file's section (section None: the
        first such key of any section), or None."""
        current = None
        for line in self._lines(name):
            if line.startswith("["):
                current = line.strip("[]")
            elif (section is None or current == section) and line.startswith(key + "="):
                return line.split("=", 1)[1]
        return None

    def stored_list(self, name, section):
        """The values of a list section (its count key left out)."""
        values, current = [], None
        for line in self._lines(name):
            if line.startswith("["):
                current = line.strip("[]")
            elif current == section and "=" in line and not line.startswith(section + "="):
                values.append(line.split("=", 1)[1])
        return values

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def start(name, scratch, args=(), env=None):
    """Starts `quorvane monitor ui --app SUITE ARGS` and a browser on its
    main page; answers the browser."""
    global web, program, suite
    suite = scratch
    environment = {"QUORVANE_KEY_FILE": scratch.file("key")}
    environment.update(env or {})
    web = browser.Browser(name)
    program = browser.Quorvane(["monitor", "ui", "--app", scratch.path] + list(args), environment)
    web.open(program.address)
    expect_title(MAIN)
    return web


def stop():
    """Closes the browser, stops the program and removes the suite folder;
    answers the program's exit status."""
    try:
        web.close()
    finally:
        status = program.stop()
        suite.remove()
    return status


def expect_title(title):
    """Waits for a window of that title; a failure keeps a screenshot and
    the page's text."""
    if not web.wait_title(title):
        web.shot("unexpected")
        fail("%r instead of %r:\n%s" % (web.title, title, web.text()))


def reach(done, what):
    """After a button that opens a window: it comes at once, or, when the
    cartridge opened it after the answer was sent (a sheet shown again on a
    new type), the main page offers a link to it."""
    end = time.time() + browser.WAIT
    while time.time() < end:
        if web.stable(done):
            return
        if web.title == MAIN and web.finds('p.notice a'):
            web.click('p.notice a')
        time.sleep(0.2)
    web.shot("unexpected")
    fail("%s did not come: %r\n%s" % (what, web.title, web.text()))


def open_window(title):
    reach(lambda: web.title == title, repr(title))


def select(control, text, prefix=False):
    """Chooses the option of that text (prefix: the first that starts with it)."""
    from selenium.webdriver.support.ui import Select

    def do():
        element = Select(web.find('select[name="c%d"]' % control))
        if not prefix:
            element.select_by_visible_text(text)
            return
        for option in element.options:
            if option.text.startswith(text):
                element.select_by_visible_text(option.text)
                return
        fail("no option %r in list %d" % (text, control))
    web.stable(do)


def options(control):
    return [o.text for o in web.finds('select[name="c%d"] option' % control) if o.text]


def selected(control):
    from selenium.webdriver.support.ui import Select
    return Select(web.find('select[name="c%d"]' % control)).first_selected_option.text


def type_into(control, text):
    def do():
        field = web.find('input[name="c%d"]' % control)
        field.clear()
        if text:
            field.send_keys(text)
    web.stable(do)


def value(control):
    return web.find('input[name="c%d"]' % control).get_attribute("value")


def click(control):
    web.click('button[name="click"][value="%s"]' % control)


def press(name):
    web.click('button[name="press"][value="%s"]' % name)


def tab(index):
    web.click('button[name="tab"][value="%s"]' % index)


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
    """Sends the fields and presses nothing (the form's hidden default)."""
    web.stable(lambda: web.driver.execute_script("arguments[0].click()", web.button("update", "1")))


def radio(control):
    web.click('input[type="radio"][value="%d"]' % control)
    update()


def answer(title, text, button="OK"):
    """A message box of that title holding text, answered with button."""
    expect_title(title)
    check(text in web.text(), web.text())
    web.shot(title.lower().replace(" ", "-"))
    web.click('button[name="answer"][value="%s"]' % button)


def edit(description, button="edit"):
    """Presses a button of the listed profile of that description (Edit:
    its edit sheet)."""
    if not web.profile_button(description, button):
        fail("no profile %r:\n%s" % (description, web.text()))


def add_profile(type_name, description):
    """The wizard's General page: the type and a description, then Next."""
    web.click('button[name="add"][value="1"]')
    expect_title(WIZARD)
    select(1053, type_name + " ", prefix=True)
    type_into(1055, description)
    press("Next")
    # A type this machine cannot watch is named in a message box first.
    end = time.time() + browser.WAIT
    while time.time() < end:
        if web.stable(lambda: web.title) == "Invalid Profile Type":
            web.click('button[name="answer"][value="OK"]')
        elif web.wait_text("Protocol Details", timeout=0.5):
            return
    fail("no Protocol Details page:\n" + web.text())


def finish():
    """Next through the remaining pages, then Finish."""
    end = time.time() + 2 * browser.WAIT
    while time.time() < end:
        if web.finds('button[name="press"][value="Finish"]:not([disabled])'):
            press("Finish")
            expect_title(MAIN)
            return
        press("Next")
    fail("no Finish:\n" + web.text())
