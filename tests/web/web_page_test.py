#!/usr/bin/python3
"""The web page in a real headless Chromium, served on 127.0.0.1 by scripts/serve-web (a second
process, stopped for real for the offline test). Files are real FileSystemFileHandles of the
origin-private file system, handed to the page's load path as the file picker's would be.

    tests/web/web_page_test.py SITE_FOLDER
"""
import base64
import functools
import http.server
import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.action_chains import ActionChains
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.support.ui import WebDriverWait

ROOT = pathlib.Path(__file__).resolve().parents[2]
SITE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ROOT / "build-web" / "site")

STARS_LEFT_POSITION = 42380  # 1-based, as the core's field table has them
LIVES_POSITION = 42434
SAVE_STATE_SIZE = 42500


def save_state(stars, lives, size=SAVE_STATE_SIZE):
    """A save state whose other bytes all differ from their neighbours, so a stray write shows."""
    data = bytearray((i * 7 + 3) & 0xFF for i in range(size))
    data[0:3] = b"GST"
    if size >= STARS_LEFT_POSITION:
        data[STARS_LEFT_POSITION - 1] = stars
    if size >= LIVES_POSITION:
        data[LIVES_POSITION - 1] = lives
    return bytes(data)


def start_server():
    server = subprocess.Popen([sys.executable, str(ROOT / "scripts" / "serve-web"), str(SITE)],
                              stdout=subprocess.PIPE, text=True)
    address = server.stdout.readline().strip()
    assert address.startswith("http://127.0.0.1:"), address
    return server, address


class WebPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server, cls.address = start_server()
        cls.addClassCleanup(lambda: cls.server.poll() is None and cls.server.terminate())
        cls.profile = tempfile.mkdtemp(prefix="quenmoor-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for flag in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", f"--user-data-dir={cls.profile}",
                     "--window-size=800,600", "--force-device-scale-factor=1"]:
            options.add_argument(flag)
        service = Service(executable_path=shutil.which("chromedriver") or
                                          "/usr/bin/chromedriver")
        cls.driver = webdriver.Chrome(options=options, service=service)
        cls.driver.set_script_timeout(30)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.quit()
        finally:
            if cls.server.poll() is None:
                cls.server.terminate()
                cls.server.wait()
            shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.open_page()

    def open_page(self):
        self.driver.get(self.address)
        WebDriverWait(self.driver, 30).until(
            lambda d: d.execute_script("return document.documentElement.dataset.ready"))

    # --- helpers -------------------------------------------------------------------------------

    def put_file(self, name, data):
        """Writes a file of the origin-private file system (a real one) and loads it."""
        self.driver.execute_async_script("""
            const [name, encoded, done] = arguments;
            const bytes = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
            (async () => {
              const root = await navigator.storage.getDirectory();
              const handle = await root.getFileHandle(name, {create: true});
              const writable = await handle.createWritable();
              await writable.write(bytes);
              await writable.close();
              done(true);
            })().catch((e) => done(String(e)));
        """, name, base64.b64encode(data).decode())

    def load(self, name, data):
        self.put_file(name, data)
        result = self.driver.execute_async_script("""
            const [name, done] = arguments;
            navigator.storage.getDirectory()
              .then((root) => root.getFileHandle(name))
              .then((handle) => window.quenmoor.openHandle(handle))
              .then(() => done(true), (e) => done(String(e)));
        """, name)
        self.assertIs(result, True)

    def read_file(self, name):
        encoded = self.driver.execute_async_script("""
            const [name, done] = arguments;
            (async () => {
              const root = await navigator.storage.getDirectory();
              const file = await (await root.getFileHandle(name)).getFile();
              const bytes = new Uint8Array(await file.arrayBuffer());
              let text = '';
              for (let i = 0; i < bytes.length; i += 8192)
                text += String.fromCharCode(...bytes.subarray(i, i + 8192));
              done(btoa(text));
            })().catch((e) => done('error: ' + e));
        """, name)
        self.assertFalse(encoded.startswith("error"), encoded)
        return base64.b64decode(encoded)

    def element(self, id):
        return self.driver.find_element(By.ID, id)

    def box(self, name):
        return self.element(name).get_attribute("value")

    def type_into(self, name, text):
        box = self.element(name)
        box.click()
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(Keys.BACKSPACE)
        if text:
            box.send_keys(text)

    def message(self):
        """The message shown, once it is: its title and prompt."""
        WebDriverWait(self.driver, 10).until(
            lambda d: d.execute_script("return document.getElementById('MessageBox').open"))
        return (self.element("MessageBoxTitle").text, self.element("MessageBoxPrompt").text)

    def close_message(self, key=Keys.ENTER):
        ActionChains(self.driver).send_keys(key).perform()
        WebDriverWait(self.driver, 10).until(
            lambda d: not d.execute_script("return document.getElementById('MessageBox').open"))

    def save_lives_in_place(self, name, original, lives):
        """Types `lives` into its box and saves: "Saved!" is said, and the file `name` then differs
        from `original` in that one byte alone."""
        self.type_into("Text2", str(lives))
        self.element("Command1").click()
        self.assertEqual(self.message(), ("Quenmoor", "Saved!"))
        self.close_message()
        expected = bytearray(original)
        expected[LIVES_POSITION - 1] = lives
        self.assertEqual(self.read_file(name), bytes(expected))

    def focused(self):
        return self.driver.execute_script("return document.activeElement.id")

    def focus_settles_on(self, id):
        """Where the focus goes once a dialog has closed: the browser first gives it back to
        what had it before, and the page's close handler, a task later, moves it on."""
        try:
            WebDriverWait(self.driver, 5).until(lambda d: self.focused() == id)
        except TimeoutException:
            pass
        self.assertEqual(self.focused(), id)

    # --- tests ---------------------------------------------------------------------------------

    def test_load_edit_save_writes_only_the_changed_byte(self):
        original = save_state(5, 3)
        self.load("a.gs0", original)
        self.assertEqual((self.box("Text1"), self.box("Text2")), ("5", "3"))
        self.type_into("Text1", "7")
        self.element("Command1").click()
        self.assertEqual(self.message(), ("Quenmoor", "Saved!"))
        self.assertEqual(self.focused(), "MessageBoxOk")
        self.close_message()
        self.focus_settles_on("Command1")  # the focus comes back
        expected = bytearray(original)
        expected[STARS_LEFT_POSITION - 1] = 7
        self.assertEqual(self.read_file("a.gs0"), bytes(expected))

    def test_refused_values_write_nothing_and_focus_the_box(self):
        cases = [
            ("Text1", "abc", 'Stars Left: "abc" is not a number'),
            ("Text2", "256", "Lives: 256 is outside 0 to 255"),
            ("Text1", "", 'Stars Left: "" is not a number'),
        ]
        for box, text, why in cases:
            with self.subTest(box=box, text=text):
                self.open_page()
                original = save_state(5, 3)
                self.load("b.gs1", original)
                self.type_into(box, text)
                self.element("Command1").click()
                self.assertEqual(self.message(), ("Quenmoor", f'Cannot save "b.gs1": {why}'))
                self.close_message(Keys.ESCAPE)  # Escape closes the message too
                self.focus_settles_on(box)
                self.assertEqual(self.read_file("b.gs1"), original)

    def load_through(self, name, data, wrapper):
        """Loads a real file through a handle that answers some calls itself: `wrapper` is the
        body of a function of the real handle `real` giving the object the page is handed.
        Headless Chromium never asks the user, so a refusal can only be played this way."""
        self.put_file(name, data)
        result = self.driver.execute_async_script("""
            const [name, body, done] = arguments;
            const wrap = new Function('real', body);
            navigator.storage.getDirectory()
              .then((root) => root.getFileHandle(name))
              .then((real) => window.quenmoor.openHandle(wrap(real)))
              .then(() => done(true), (e) => done(String(e)));
        """, name, wrapper)
        self.assertIs(result, True)

    def test_writing_refused_or_failing_writes_nothing_and_keeps_the_typed_value(self):
        cases = [
            ("permission refused",
             "return {name: real.name, kind: 'file', getFile: () => real.getFile(),"
             " queryPermission: async () => 'prompt', requestPermission: async () => 'denied',"
             " createWritable: (o) => real.createWritable(o)};",
             "the browser was not given permission to write it; nothing was written"),
            ("the write fails",
             "return {name: real.name, kind: 'file', getFile: () => real.getFile(),"
             " queryPermission: async () => 'granted', requestPermission: async () => 'granted',"
             " createWritable: async () => { throw new DOMException('The disk is full.',"
             " 'QuotaExceededError'); }};",
             "The disk is full."),
        ]
        for what, wrapper, why in cases:
            with self.subTest(what):
                self.open_page()
                original = save_state(5, 3)
                self.load_through("p.gs7", original, wrapper)
                self.type_into("Text1", "6")
                self.element("Command1").click()
                self.assertEqual(self.message(), ("Quenmoor", f'Cannot write to "p.gs7": {why}'))
                self.close_message()
                self.assertEqual(self.read_file("p.gs7"), original)
                # Still typed in: the file's changes do not replace it.
                self.put_file("p.gs7", save_state(11, 12))
                WebDriverWait(self.driver, 5).until(lambda d: self.box("Text2") == "12")
                self.assertEqual(self.box("Text1"), "6")

    def test_without_in_place_writing_save_downloads_the_changed_file(self):
        # A file from the file input, as every browser gives one: no handle to write through.
        original = save_state(5, 3)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {
            "behavior": "allow", "downloadPath": self.profile + "/downloads"})
        result = self.driver.execute_async_script("""
            const [encoded, done] = arguments;
            const bytes = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
            window.quenmoor.openFile(new File([bytes], 'g.gs8'), null)
              .then(() => done(true), (e) => done(String(e)));
        """, base64.b64encode(original).decode())
        self.assertIs(result, True)
        self.assertIn("cannot write into a file in place", self.element("Notice").text)
        self.type_into("Text2", "9")
        self.element("Command1").click()
        self.assertEqual(self.message(), ("Quenmoor", "Saved!"))
        self.close_message()
        downloaded = pathlib.Path(self.profile, "downloads", "g.gs8")
        deadline = time.time() + 10
        while not downloaded.exists() and time.time() < deadline:
            time.sleep(0.1)
        expected = bytearray(original)
        expected[LIVES_POSITION - 1] = 9
        self.assertEqual(downloaded.read_bytes(), bytes(expected))

    def test_a_short_file_is_said_so_and_written_only_when_the_user_says(self):
        # Too short to hold the values: what it lacks reads as 0, as in the desktop windows, and
        # Save! asks before lengthening it, No unless the user says Yes.
        short = save_state(0, 0, size=1000)
        self.load("short.gs2", short)
        self.assertEqual((self.box("Text1"), self.box("Text2")), ("0", "0"))
        self.assertIn("too short to hold both values", self.element("Status").text)
        self.type_into("Text2", "9")
        question_open = "return document.getElementById('Question').open"
        for answer in (Keys.ESCAPE, Keys.ENTER, Keys.SPACE):  # Enter and Space on the focused No
            with self.subTest(answer=repr(answer)):
                self.element("Command1").click()
                WebDriverWait(self.driver, 10).until(lambda d: d.execute_script(question_open))
                self.assertEqual(self.focused(), "QuestionNo")
                self.assertEqual(self.element("QuestionTitle").text, "Quenmoor")
                self.assertIn("Write the values into it all the same?",
                              self.element("QuestionPrompt").text)
                ActionChains(self.driver).send_keys(answer).perform()
                WebDriverWait(self.driver, 10).until(lambda d: not d.execute_script(question_open))
                self.assertEqual(self.read_file("short.gs2"), short)
                self.assertEqual(self.box("Text2"), "9")
                self.focus_settles_on("Command1")
        self.element("Command1").click()
        WebDriverWait(self.driver, 10).until(lambda d: d.execute_script(question_open))
        self.element("QuestionYes").click()
        self.assertEqual(self.message(), ("Quenmoor", "Saved!"))
        expected = bytearray(short) + bytes(LIVES_POSITION - len(short))
        expected[LIVES_POSITION - 1] = 9
        self.assertEqual(self.read_file("short.gs2"), bytes(expected))

    def test_the_file_is_followed_where_the_user_has_not_typed(self):
        self.load("c.gs3", save_state(5, 3))
        self.type_into("Text1", "9")
        self.put_file("c.gs3", save_state(40, 41))
        WebDriverWait(self.driver, 5).until(lambda d: self.box("Text2") == "41")
        self.assertEqual(self.box("Text1"), "9")

    def test_a_file_gone_is_said_and_one_back_is_followed_again(self):
        self.load("gone.gs9", save_state(5, 3))
        self.assertEqual(self.element("Status").text, "gone.gs9")
        self.driver.execute_async_script("""
            const done = arguments[0];
            navigator.storage.getDirectory().then((root) => root.removeEntry('gone.gs9'))
              .then(() => done(true));
        """)
        WebDriverWait(self.driver, 5).until(lambda d: "no longer there" in
                                            self.element("Status").text)
        self.assertEqual(self.element("Status").text,
                         "This file is no longer there (removed or renamed); "
                         "Save! will not create it.")
        self.put_file("gone.gs9", save_state(20, 21))
        WebDriverWait(self.driver, 5).until(lambda d: self.box("Text1") == "20")
        self.assertEqual(self.element("Status").text, "gone.gs9")

    def test_a_dropped_file_loads(self):
        data = save_state(33, 44)
        self.driver.execute_script("""
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const transfer = new DataTransfer();
            transfer.items.add(new File([bytes], 'dropped.gs0'));
            document.getElementById('Client').dispatchEvent(
              new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        """, base64.b64encode(data).decode())
        WebDriverWait(self.driver, 5).until(lambda d: self.box("Text1") == "33")
        self.assertEqual(self.box("Text2"), "44")
        self.assertEqual(self.element("Status").text, "dropped.gs0")

    def open_page_handing(self, name, hand):
        """Opens the page with `hand` run by the browser at the start of the document: the body of
        a function of `handle`, a promise of a FileSystemFileHandle to `name` of the
        origin-private file system."""
        script = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "const handle = navigator.storage.getDirectory()"
                      f".then((root) => root.getFileHandle({name!r})); {hand}"})
        try:
            self.open_page()
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                        {"identifier": script["identifier"]})

    def test_a_file_handed_at_start_loads_and_saves_in_place(self):
        # An installed app opened by a double-clicked save state: Chromium hands the file to the
        # consumer the page gives its launch queue, as soon as it gives one. And a file dropped
        # or otherwise handed while the editor's module is still starting.
        cases = [
            ("launched",
             "const set = LaunchQueue.prototype.setConsumer;"
             " LaunchQueue.prototype.setConsumer = function (consumer) {"
             "   set.call(this, consumer);"
             "   handle.then((h) => consumer({files: [h], targetURL: location.href}));"
             " };"),
            ("handed while the editor starts",
             "Object.defineProperty(window, 'quenmoor', {configurable: true, set(paths) {"
             "   Object.defineProperty(window, 'quenmoor', {value: paths, writable: true});"
             "   handle.then((h) => paths.openHandle(h))"
             "     .catch((e) => { window.handingFailed = String(e); });"
             " }});"),
        ]
        for what, hand in cases:
            with self.subTest(what):
                original = save_state(21, 22)
                self.put_file("launched.gs3", original)
                self.open_page_handing("launched.gs3", hand)
                try:
                    WebDriverWait(self.driver, 5).until(lambda d: self.box("Text1") == "21")
                finally:
                    self.assertIsNone(self.driver.execute_script("return window.handingFailed"))
                self.assertEqual(self.box("Text2"), "22")
                self.assertEqual(self.element("Status").text, "launched.gs3")
                self.save_lives_in_place("launched.gs3", original, 23)

    def test_a_file_handed_at_start_and_gone_before_it_is_read_is_said_so(self):
        # The page reads a handed file at once, before the editor has started: a file gone by
        # then is said so, by name, once it has, and nothing becomes the current file.
        self.put_file("vanished.gs2", save_state(1, 2))
        self.open_page_handing("vanished.gs2", """
            Object.defineProperty(window, 'quenmoor', {configurable: true, set(paths) {
              Object.defineProperty(window, 'quenmoor', {value: paths, writable: true});
              handle.then(async (h) => {
                await (await navigator.storage.getDirectory()).removeEntry('vanished.gs2');
                return paths.openHandle(h);
              }).catch((e) => { window.handingFailed = String(e); });
            }});""")
        self.assertEqual(self.message(), ("Quenmoor", 'Cannot open "vanished.gs2": it is no '
                                                      'longer there (removed or renamed)'))
        self.close_message()
        self.assertIsNone(self.driver.execute_script("return window.handingFailed"))
        self.assertEqual((self.box("Text1"), self.box("Text2")), ("", ""))
        self.assertEqual(self.element("Status").text, "")

    def test_chromium_finds_the_page_installable_with_its_file_handlers(self):
        # What the launch above needs first: Chromium reads the manifest without an error, finds
        # nothing that keeps the page from being installed, and the installed app is offered
        # the save states, .gs0 to .gs9, to open.
        found = self.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(found["errors"], [])
        self.assertTrue(found["url"].endswith("/manifest.webmanifest"), found["url"])
        self.assertEqual(found["manifest"]["name"], "Quenmoor")
        self.assertEqual(found["manifest"]["display"], "kStandalone")
        handlers = json.loads(found["data"])["file_handlers"]
        self.assertEqual([ext for h in handlers for types in h["accept"].values() for ext in types],
                         [f".gs{digit}" for digit in range(10)])
        self.assertEqual(
            self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})[
                "installabilityErrors"], [])

    def test_keyboard_tab_order_menu_and_escape(self):
        self.element("Text1").click()
        order = ["Text1"]
        for _ in range(3):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            order.append(self.focused())
        self.assertEqual(order, ["Text1", "Text2", "Command1", "Command2"])
        ActionChains(self.driver).key_down(Keys.ALT).send_keys("f").key_up(Keys.ALT).perform()
        self.assertEqual(self.focused(), "MenuFileLoad")
        self.assertEqual(self.element("MenuFile").get_attribute("aria-expanded"), "true")
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertEqual(self.element("MenuFile").get_attribute("aria-expanded"), "false")
        self.assertEqual(self.focused(), "Command2")
        # Alt+F, then X: File > Exit ends the editor.
        ActionChains(self.driver).key_down(Keys.ALT).send_keys("f").key_up(Keys.ALT).perform()
        ActionChains(self.driver).send_keys("x").perform()
        self.assertIn("Quenmoor has ended", self.driver.find_element(By.TAG_NAME, "body").text)

    def test_what_the_user_does_before_the_editor_starts_reaches_it(self):
        # On a slow network or machine the form is there before the editor's module has started:
        # typing then throws nothing, and File > Exit ends the editor once it has.
        script = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": """
                window.pageErrors = [];
                addEventListener('error', (e) => pageErrors.push(String(e.message)));
                let release;
                const released = new Promise((resolve) => { release = resolve; });
                window.releaseEditor = release;
                for (const name of ['instantiate', 'instantiateStreaming']) {
                  const original = WebAssembly[name];
                  WebAssembly[name] = (...args) =>
                    released.then(() => original.apply(WebAssembly, args));
                }"""})
        try:
            self.driver.get(self.address)
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                        {"identifier": script["identifier"]})
        self.assertIsNone(self.driver.execute_script(
            "return document.documentElement.dataset.ready"))
        self.type_into("Text1", "7")
        ActionChains(self.driver).key_down(Keys.ALT).send_keys("f").key_up(Keys.ALT).perform()
        ActionChains(self.driver).send_keys("x").perform()
        self.assertEqual(self.driver.execute_script("return window.pageErrors"), [])
        self.driver.execute_script("window.releaseEditor()")
        WebDriverWait(self.driver, 10).until(
            lambda d: "Quenmoor has ended" in d.find_element(By.TAG_NAME, "body").text)
        self.assertEqual(self.driver.execute_script("return window.pageErrors"), [])

    def test_a_host_that_does_not_name_the_webassembly_or_lacks_a_file(self):
        # Static hosts whose types do not know .wasm send it as any other file: the page compiles
        # it once it has arrived instead of as it arrives. One that has lost a file the page
        # needs: the page says why it cannot start, where the user looks, instead of standing
        # there dead.
        class Host(http.server.SimpleHTTPRequestHandler):
            extensions_map = {"": "application/octet-stream", ".html": "text/html",
                              ".js": "text/javascript", ".css": "text/css"}
            missing = None

            def do_GET(self):
                if self.missing and self.path.endswith(self.missing):
                    self.send_error(404)
                else:
                    super().do_GET()

            def log_message(self, format, *args):
                pass

        cases = [(None, None),
                 ("quenmoor.wasm", "Quenmoor could not start: quenmoor.wasm: 404 Not Found"),
                 ("quenmoor.js", "Quenmoor could not start: quenmoor.js could not be loaded")]
        for missing, why in cases:
            with self.subTest(missing=missing):
                handler = type("ThisHost", (Host,), {"missing": missing})
                host = http.server.ThreadingHTTPServer(
                    ("127.0.0.1", 0), functools.partial(handler, directory=str(SITE)))
                threading.Thread(target=host.serve_forever, daemon=True).start()
                try:
                    self.driver.get(f"http://127.0.0.1:{host.server_address[1]}/")
                    if missing:
                        WebDriverWait(self.driver, 10).until(
                            lambda d: self.element("Status").text)
                        self.assertEqual(self.element("Status").text, why)
                        continue
                    WebDriverWait(self.driver, 10).until(lambda d: d.execute_script(
                        "return document.documentElement.dataset.ready"))
                    self.load("h.gs1", save_state(12, 13))
                    self.assertEqual((self.box("Text1"), self.box("Text2")), ("12", "13"))
                finally:
                    host.shutdown()
                    host.server_close()

    def test_enter_on_a_focused_button_saves(self):
        self.load("d.gs4", save_state(5, 3))
        self.type_into("Text2", "4")
        ActionChains(self.driver).send_keys(Keys.TAB).send_keys(Keys.ENTER).perform()
        self.assertEqual(self.message(), ("Quenmoor", "Saved!"))
        self.close_message()
        self.assertEqual(self.read_file("d.gs4")[LIVES_POSITION - 1], 4)

    def test_the_page_is_drawn_from_the_window_description(self):
        caption = SITE.parent / "window-caption"
        places = self.driver.execute_script("""
            const client = document.getElementById('Client').getBoundingClientRect();
            const out = {};
            for (const control of document.querySelectorAll('#Client .control')) {
              const r = control.getBoundingClientRect();
              out[control.id] = [r.left - client.left, r.top - client.top, r.width, r.height];
            }
            return out;
        """)
        # Every control of the description, read from its header, at its twips at 96 DPI (15
        # twips to a pixel, a half rounded away from zero).
        header = (ROOT / "editor" / "window_layout.h").read_text(encoding="utf-8")
        described = {
            name: [(int(t) + 7) // 15 for t in place]
            for name, *place in re.findall(
                r'\{ControlId::\w+,\s*"(\w+)",\s*ControlKind::\w+,[^{]*'
                r'\{(\d+), (\d+), (\d+), (\d+)\}', header)}
        self.assertEqual(len(described), 7)
        self.assertEqual(places, described)
        self.assertEqual(self.element("Command1").text, "Save!")
        self.assertEqual(self.element("Label1").text, "Stars Left")
        if caption.exists():
            self.assertEqual(self.driver.title, caption.read_text().strip())
        # scripts/screenshot web: the picture for the documentation, with a file loaded.
        picture = os.environ.get("QUENMOOR_WEB_SCREENSHOT")
        if picture:
            self.load("dizzy.gs0", save_state(5, 3))
            self.element("Text1").click()
            self.element("MainForm").screenshot(picture)

    def test_a_screenshot_at_96_dpi_shows_each_control_on_its_rectangle(self):
        # What is painted, not only where the elements say they are: at one device pixel to a
        # CSS pixel, each box's and button's border lies on the edges of its rectangle in the
        # description (15 twips to a pixel) with the window's background just outside, and so
        # do the frame's sides and bottom (its top line runs through its caption).
        self.load("shot.gs0", save_state(5, 3))
        self.assertEqual(self.driver.execute_script("return window.devicePixelRatio"), 1)
        self.driver.execute_script("document.activeElement.blur()")
        header = (ROOT / "editor" / "window_layout.h").read_text(encoding="utf-8")
        described = {
            name: (kind, [(int(t) + 7) // 15 for t in place])
            for name, kind, *place in re.findall(
                r'\{ControlId::\w+,\s*"(\w+)",\s*ControlKind::(\w+),[^{]*'
                r'\{(\d+), (\d+), (\d+), (\d+)\}', header)}
        client = self.driver.execute_script("""
            const r = document.getElementById('Client').getBoundingClientRect();
            return [r.left, r.top];
        """)
        picture = Image.open(io.BytesIO(self.driver.get_screenshot_as_png())).convert("RGB")
        origin_x, origin_y = round(client[0]), round(client[1])
        background = picture.getpixel((origin_x + 1, origin_y + 1))

        def pixel(x, y):
            return picture.getpixel((origin_x + x, origin_y + y))

        def drawn(colour):
            return sum(abs(a - b) for a, b in zip(colour, background)) > 60

        checked = 0
        for name, (kind, (left, top, width, height)) in described.items():
            if kind == "Label":
                continue
            middle_x, middle_y = left + width // 2, top + height // 2
            # (side, a pixel of the border, the pixel just outside it)
            sides = [("left", (left, middle_y), (left - 1, middle_y)),
                     ("right", (left + width - 1, middle_y), (left + width, middle_y)),
                     ("bottom", (middle_x, top + height - 1), (middle_x, top + height))]
            if kind != "Frame":
                sides.append(("top", (middle_x, top), (middle_x, top - 1)))
            for side, on, outside in sides:
                with self.subTest(control=name, side=side):
                    self.assertTrue(drawn(pixel(*on)), f"{pixel(*on)} at {on}")
                    self.assertEqual(pixel(*outside), background, f"at {outside}")
                    checked += 1
        self.assertEqual(checked, 4 * 4 + 3)

    def test_no_request_leaves_the_origin(self):
        self.load("e.gs5", save_state(1, 2))
        origins = self.driver.execute_script("""
            return performance.getEntriesByType('resource').map((e) => new URL(e.name).origin)
              .filter((o) => o !== location.origin);
        """)
        self.assertEqual(origins, [])
        header = self.driver.execute_script("""
            return fetch(location.href, {cache: 'no-store'})
              .then((r) => r.headers.get('Content-Security-Policy'));
        """)
        self.assertIn("default-src 'self'", header)

    def test_names_and_roles_from_the_shared_table(self):
        # The table's roles as AT-SPI names them, and Chromium's names for the same.
        chromium_roles = {"group": "group", "text": "textbox", "push button": "button"}
        table = ROOT / "tests" / "ui" / "accessible_names.txt"
        rows = [line.split("|") for line in table.read_text(encoding="utf-8").splitlines()
                if line and not line.startswith("#")]
        document = self.driver.execute_cdp_cmd("DOM.getDocument", {})["root"]["nodeId"]
        for control, name, role in rows:
            with self.subTest(control=control):
                node = self.driver.execute_cdp_cmd(
                    "DOM.querySelector", {"nodeId": document, "selector": f"#{control}"})
                tree = self.driver.execute_cdp_cmd(
                    "Accessibility.getPartialAXTree",
                    {"nodeId": node["nodeId"], "fetchRelatives": False})
                mine = tree["nodes"][0]
                self.assertEqual(mine["name"]["value"].strip(), name.strip())
                self.assertEqual(mine["role"]["value"], chromium_roles[role])

    def test_the_accessibility_tree_groups_the_boxes_in_their_frame(self):
        # Chromium's whole accessibility tree, as a screen reader walks it: every control of the
        # shared table once, named and with its role, and the controls the description puts
        # within the frame read inside its group (as the Qt window nests them), the others not.
        chromium_roles = {"group": "group", "text": "textbox", "push button": "button"}
        table = ROOT / "tests" / "ui" / "accessible_names.txt"
        rows = [line.split("|") for line in table.read_text(encoding="utf-8").splitlines()
                if line and not line.startswith("#")]
        header = (ROOT / "editor" / "window_layout.h").read_text(encoding="utf-8")
        within = dict(re.findall(r'\{ControlId::\w+,\s*"(\w+)",\s*ControlKind::\w+,[^{]*'
                                 r'\{[\d, ]+\},\s*(ControlId::\w+|std::nullopt)', header))
        self.assertEqual(len(within), 7)
        nodes = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        by_id = {node["nodeId"]: node for node in nodes}
        shown = [node for node in nodes if not node.get("ignored")]
        document = self.driver.execute_cdp_cmd("DOM.getDocument", {})["root"]["nodeId"]

        def ax_node(control):
            found = self.driver.execute_cdp_cmd(
                "DOM.querySelector", {"nodeId": document, "selector": f"#{control}"})
            backend = self.driver.execute_cdp_cmd(
                "DOM.describeNode", {"nodeId": found["nodeId"]})["node"]["backendNodeId"]
            return next(n for n in shown if n.get("backendDOMNodeId") == backend)

        def groups_around(node):
            names = []
            while node.get("parentId"):
                node = by_id[node["parentId"]]
                if node["role"]["value"] == "group":
                    names.append(node.get("name", {}).get("value", "").strip())
            return names

        frame = dict((control, name.strip()) for control, name, _ in rows)["Frame1"]
        for control, name, role in rows:
            with self.subTest(control=control):
                node = ax_node(control)
                self.assertEqual(node["name"]["value"].strip(), name.strip())
                self.assertEqual(node["role"]["value"], chromium_roles[role])
                named_alike = [n for n in shown if n["role"]["value"] == chromium_roles[role]
                               and n.get("name", {}).get("value", "").strip() == name.strip()]
                self.assertEqual(len(named_alike), 1)
                expected = [frame] if within[control] == "ControlId::Frame1" else []
                self.assertEqual(groups_around(node), expected)

    def test_zz_offline_the_page_reloads_and_saves(self):
        # Last: the server is stopped for good.
        self.driver.execute_async_script("""
            const done = arguments[0];
            navigator.serviceWorker.ready.then(() => done(true));
        """)
        self.open_page()  # now under the service worker's control
        self.server.terminate()
        self.server.wait()
        self.open_page()
        original = save_state(5, 3)
        self.load("f.gs6", original)
        self.save_lives_in_place("f.gs6", original, 8)


if __name__ == "__main__":
    unittest.main(verbosity=2)
