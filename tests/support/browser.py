"""The browser harness of the end-to-end checks of quorvane's web pages.

One headless Chromium per test program, driven through chromedriver and
Selenium (Debian's chromium, chromium-driver and python3-selenium; scripts
run with /usr/bin/python3). The browser gets a private temporary profile
folder and no network but 127.0.0.1: every host name resolves to nothing
except the loopback address, and its background services are off.

Each page a check visits can be saved as a PNG under the build's test
output folder, test-output/screenshots/<program>/ (CI keeps the folder as
an artifact).

When Chromium, its driver or Selenium is missing, the program says which
and exits 77, which CTest counts as skipped.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
# How long a check waits for the state it expects before it fails: far
# beyond what a loaded machine needs (a program that starts in half a
# second has been seen to take over a minute under a load of 50 on eight
# cores), as a check waits for a state, never for time to pass.
WAIT = 180
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def skip(reason):
    print("SKIPPED: " + reason, flush=True)
    sys.exit(SKIP)


def fail(message):
    print("FAILED: %s" % message, flush=True)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


class Quorvane:
    """quorvane run in the background; address is the first line it prints."""

    def __init__(self, args, env=None, timeout=WAIT):
        binary = os.path.join(os.environ["QV_BINARY_DIR"], "bin", "quorvane")
        environment = dict(os.environ)
        environment["ASAN_OPTIONS"] = "detect_leaks=0"
        environment.update(env or {})
        self.process = subprocess.Popen([binary] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=environment, text=True)
        self.lines = []
        self.address = self.read_line(timeout)
        if not self.address or not self.address.startswith("http://127.0.0.1:"):
            self.stop()
            fail("quorvane printed no address: %r\n%s" % (self.address, self.errors))

    def read_line(self, timeout=WAIT):
        import select
        end = time.time() + timeout
        while time.time() < end:
            ready, _, _ = select.select([self.process.stdout], [], [], max(0.0, end - time.time()))
            if ready:
                line = self.process.stdout.readline()
                if not line:
                    return None
                self.lines.append(line.rstrip("\n"))
                return self.lines[-1]
        return None

    def stop(self):
        """Stops it with SIGTERM; answers its exit status and keeps its output."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            out, err = self.process.communicate(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
        self.lines += out.splitlines()
        self.errors = err
        return self.process.returncode

    errors = ""


class Browser:
    """Headless Chromium through chromedriver, with screenshots."""

    def __init__(self, program):
        if not os.access(CHROMIUM, os.X_OK):
            skip("chromium is not installed (scripts/setup installs it)")
        if not os.access(CHROMEDRIVER, os.X_OK):
            skip("chromedriver is not installed (scripts/setup installs chromium-driver)")
        try:
            from selenium import webdriver
            from selenium.webdriver.chrome.service import Service
        except ImportError:
            skip("Selenium is not installed for /usr/bin/python3 (scripts/setup installs python3-selenium)")
        self.by = __import__("selenium.webdriver.common.by", fromlist=["By"]).By
        self.profile = tempfile.mkdtemp(prefix="qv-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--user-data-dir=" + self.profile, "--window-size=1280,900",
                     "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-default-apps", "--disable-extensions", "--no-first-run", "--no-default-browser-check",
                     "--disable-features=Translate,MediaRouter,OptimizationHints", "--metrics-recording-only"):
            options.add_argument(flag)
        self.driver = self.start(webdriver, Service, options)
        self.driver.set_page_load_timeout(2 * WAIT)
        self.shots = os.path.join(os.environ["QV_BINARY_DIR"], "test-output", "screenshots", program)
        shutil.rmtree(self.shots, ignore_errors=True)
        os.makedirs(self.shots, exist_ok=True)
        self.count = 0

    def start(self, webdriver, Service, options):
        """The driven browser. One that could not start (on a loaded machine
        Chromium can fail to come up in the driver's time) is started again
        while a check waits for a state; its driver is stopped each time, as
        a driver left running would keep the test's output open."""
        from selenium.common.exceptions import SessionNotCreatedException
        end = time.time() + WAIT
        while True:
            service = Service(CHROMEDRIVER)
            try:
                return webdriver.Chrome(service=service, options=options)
            except SessionNotCreatedException:
                service.stop()
                if time.time() >= end:
                    raise
                print("Chromium did not start; starting it again", flush=True)

    def open(self, url):
        self.driver.get(url)

    def shot(self, label):
        """Saves the page as NN-label.png; answers the file."""
        self.count += 1
        path = os.path.join(self.shots, "%02d-%s.png" % (self.count, label))
        self.driver.save_screenshot(path)
        return path

    def find(self, css):
        return self.driver.find_element(self.by.CSS_SELECTOR, css)

    def finds(self, css):
        return self.driver.find_elements(self.by.CSS_SELECTOR, css)

    def button(self, name, value):
        return self.find('button[name="%s"][value="%s"]' % (name, value))

    def stable(self, action, timeout=WAIT):
        """Runs action until no element went stale under it (a page that
        refreshes itself replaces its elements); answers what it answered.
        It is tried again for as long as a check waits for a state, not a
        number of times: on a loaded machine a page can be replaced under
        many attempts in a row."""
        from selenium.common.exceptions import WebDriverException
        end = time.time() + timeout
        while True:
            try:
                return action()
            except WebDriverException:  # stale or detached elements, a page being replaced
                if time.time() >= end:
                    raise
                time.sleep(0.2)

    def click(self, css, timeout=WAIT):
        """Clicks the element css selects in one step of the page's own
        script: a page that refreshes itself cannot replace the element
        between its finding and the click, however slow the machine."""
        from selenium.common.exceptions import NoSuchElementException

        def do():
            if not self.driver.execute_script(
                    "var e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;",
                    css):
                raise NoSuchElementException(css)
        self.stable(do, timeout)

    def profile_button(self, description, name="edit", timeout=WAIT):
        """Presses the named button of the profile list's row of that
        description, waiting for the row while the list refreshes itself;
        answers whether the row came. The row is found and its button
        pressed in one step of the page's script, so that a refresh cannot
        fall between them."""
        from selenium.common.exceptions import WebDriverException
        script = ("for (const row of document.querySelectorAll('table.profiles tbody tr')) {"
                  "  const cell = row.querySelector('td');"
                  "  if (!cell || cell.innerText.trim() !== arguments[0]) continue;"
                  "  const button = row.querySelector('button[name=\"' + arguments[1] + '\"]');"
                  "  if (button) { button.click(); return true; }"
                  "}"
                  "return false;")
        end = time.time() + timeout
        while time.time() < end:
            try:
                if self.driver.execute_script(script, description, name):
                    return True
            except WebDriverException:  # a page being replaced under the script
                pass
            time.sleep(0.1)
        return False

    def wait_title(self, title, timeout=WAIT):
        """Waits until the page shown has that title (a click's navigation
        may still be under way); answers whether it came."""
        end = time.time() + timeout
        while time.time() < end:
            try:
                if self.driver.title == title:
                    return True
            except Exception:
                pass
            time.sleep(0.1)
        return False

    def wait_text(self, text, timeout=WAIT):
        """Waits until the page shown holds that text; answers whether it came."""
        end = time.time() + timeout
        while time.time() < end:
            try:
                if text in self.find("body").text:
                    return True
            except Exception:
                # A page that refreshes itself can replace its body between
                # the find and the read: read it in one step instead.
                try:
                    if text in self.driver.execute_script("return document.body ? document.body.innerText : ''"):
                        return True
                except Exception:
                    pass
            time.sleep(0.1)
        return False

    def table(self, css_class):
        """The cell texts of the rows of the first table of that class, read
        from one snapshot of the page (a page that refreshes itself cannot
        change under the reading)."""
        from html.parser import HTMLParser

        class Rows(HTMLParser):
            def __init__(self):
                super().__init__()
                self.depth, self.rows, self.cell, self.done = 0, [], None, False

            def handle_starttag(self, tag, attrs):
                if self.done:
                    return
                if tag == "table" and css_class in (dict(attrs).get("class") or "").split():
                    self.depth = 1
                elif self.depth and tag == "tbody":
                    self.depth = 2
                elif self.depth == 2 and tag == "tr":
                    self.rows.append([])
                elif self.depth == 2 and tag == "td":
                    self.cell = ""

            def handle_endtag(self, tag):
                if self.depth == 2 and tag == "td" and self.cell is not None:
                    self.rows[-1].append(" ".join(self.cell.split()))
                    self.cell = None
                elif self.depth and tag == "table":
                    self.depth, self.done = 0, True

            def handle_data(self, data):
                if self.cell is not None:
                    self.cell += data

        parser = Rows()
        parser.feed(self.driver.page_source)
        return parser.rows

    def text(self):
        return self.stable(lambda: self.find("body").text)

    @property
    def title(self):
        return self.driver.title

    @property
    def url(self):
        return self.driver.current_url

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
