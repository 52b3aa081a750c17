"""The page in headless Chromium, driven through its controls' accessible names.

    python3 tests/web/page_test.py WEB_DIR SAMPLES_DIR FLIC_TOOL

The page is served from 127.0.0.1 by a server this test starts and stops; the browser resolves
no other host. Pages are compared with what `flic export` writes, the info panel with `flic
info`, the damage marks with `flic check`. A screenshot is kept in WEB_DIR/../web-test/.
"""

import base64
import functools
import http.server
import io
import os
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
from selenium.webdriver.support.ui import WebDriverWait

WEB_DIR, SAMPLES_DIR, FLIC_TOOL = (os.path.abspath(p) for p in sys.argv[1:4])
OUT_DIR = os.path.join(os.path.dirname(WEB_DIR), "web-test")


def sample(name):
    return os.path.join(SAMPLES_DIR, name)


def exported_page(name, page):
    """Page `page` (from 1) as `flic export` writes it, as RGBA bytes."""
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([FLIC_TOOL, "export", sample(name), out, "--pages", str(page), "--quiet"],
                       check=True)
        with Image.open(os.path.join(out, f"page-{page:04d}.png")) as image:
            return image.convert("RGBA").tobytes()


def tool_facts(name):
    """The summary lines of `flic info`, name -> value, up to the record listing."""
    # The page reads with libflic's strict reader, as the module does: the tool's strict figures.
    text = subprocess.run([FLIC_TOOL, "info", "--strict", sample(name)], check=True,
                          capture_output=True, text=True).stdout
    facts = {}
    for line in text.split("\n\n")[0].splitlines():
        key, value = re.match(r"(\S+(?: size)?)\s{2,}(.*)", line).groups()
        facts[key] = value
    return facts


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        handler = functools.partial(QuietHandler, directory=WEB_DIR)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.origin = f"http://127.0.0.1:{cls.server.server_port}"
        cls.downloads = tempfile.mkdtemp(prefix="flic-page-")
        options = webdriver.ChromeOptions()
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu",
                         "--window-size=1400,1000", "--no-first-run", "--disable-sync",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-default-apps", "--disable-extensions",
                         # Only the test server's address is reached.
                         "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"]:
            options.add_argument(argument)
        options.add_experimental_option("prefs", {"download.default_directory": cls.downloads,
                                                  "download.prompt_for_download": False})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                   {"behavior": "allow", "downloadPath": cls.downloads})

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.downloads, ignore_errors=True)

    # --- Helpers: the page's controls by their accessible names ---------------------------------

    def load(self, url=None):
        self.driver.get(url or self.origin + "/index.html")
        self.wait(lambda d: d.execute_script("return document.readyState") == "complete")

    def wait(self, condition, seconds=20):
        return WebDriverWait(self.driver, seconds, poll_frequency=0.02).until(condition)

    def labelled(self, name):
        """The form control whose label reads `name`, or the element of that aria-label."""
        return self.driver.find_element(
            By.XPATH, f'//*[@id=//label[normalize-space(text())="{name}"]/@for]'
                      f' | //label[normalize-space(text())="{name}"]//input'
                      f' | //*[@aria-label="{name}"]')

    def button(self, name):
        return self.driver.find_element(By.XPATH, f'//button[normalize-space()="{name}"]')

    def status(self):
        return self.driver.find_element(By.ID, "status").text

    def open_sample(self, name):
        before = len(self.driver.find_elements(By.CSS_SELECTOR, "#files li"))
        self.labelled("Open").send_keys(sample(name))
        self.wait(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#files li")) > before)
        self.wait(lambda d: re.match(r"Page 1 (of|does)", self.status()))
        # The check runs in the worker after the file opens.
        self.wait(lambda d: d.find_element(By.ID, "verdict").text not in ("", "checking…"))

    def go_to_page(self, page):
        field = self.labelled("Page")
        field.clear()
        field.send_keys(str(page), Keys.ENTER)
        self.wait(lambda d: re.match(rf"Page {page} (of|does)", self.status()))

    def canvas_pixels(self):
        data = self.driver.execute_script("""
            const c = document.getElementById('picture');
            const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let k = 0; k < px.length; k += 0x8000)
              s += String.fromCharCode.apply(null, px.subarray(k, k + 0x8000));
            return btoa(s);""")
        return base64.b64decode(data)

    def fact(self, name):
        return self.driver.find_element(By.CSS_SELECTOR, f'#facts dd[data-fact="{name}"]').text

    def record_shown_pages(self):
        self.driver.execute_script("""
            window.shownPages = [];
            document.getElementById('picture').addEventListener('pageshown',
                (e) => window.shownPages.push(e.detail));""")

    def downloaded(self, suffix, seconds=30):
        def find(_):
            names = [n for n in os.listdir(self.downloads) if n.endswith(suffix)]
            return os.path.join(self.downloads, names[0]) if names else False
        return self.wait(find, seconds)

    # --- The tests -------------------------------------------------------------------------------

    def test_stepped_and_jumped_pages_are_flic_exports_pages(self):
        self.load()
        cases = [("maxr_saveload.flc", 17), ("pillow_a.fli", 200), ("pillow_2422.flc", 27),
                 ("animpro_ANN2.FLI", 10), ("pillow_a.fli", 3), ("leather_example.flc", 1)]
        for name, page in cases:
            with self.subTest(file=name, page=page):
                self.open_sample(name)
                self.go_to_page(page)
                self.assertEqual(self.canvas_pixels(), exported_page(name, page))
        # Stepping forward and back through the buttons, and the slider's place.
        self.open_sample("animpro_ANN2.FLI")
        for _ in range(4):
            self.button("Next page").click()
        self.button("Previous page").click()
        self.wait(lambda d: self.status() == "Page 4 of 19")
        self.assertEqual(self.canvas_pixels(), exported_page("animpro_ANN2.FLI", 4))
        self.assertEqual(self.labelled("Page slider").get_attribute("value"), "4")
        # Nothing was fetched from anywhere but the page's own server.
        origins = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertTrue(all(o.startswith(self.origin + "/") for o in origins), origins)

    def test_canvas_is_scaled_by_whole_numbers_and_stays_sharp(self):
        self.load()
        self.open_sample("maxr_saveload.flc")
        width, height, rendering = self.driver.execute_script("""
            const c = document.getElementById('picture');
            const r = c.getBoundingClientRect();
            return [r.width / c.width, r.height / c.height, getComputedStyle(c).imageRendering];""")
        self.assertEqual(width, height)
        self.assertEqual(width, int(width))
        self.assertGreaterEqual(width, 2)
        self.assertEqual(rendering, "pixelated")
        os.makedirs(OUT_DIR, exist_ok=True)
        self.driver.save_screenshot(os.path.join(OUT_DIR, "page.png"))

    def test_play_shows_every_page_at_the_files_delays(self):
        # 30 pages of 67 ms; 19 pages of 5/70 s (71.43 ms), where rounding each delay to
        # milliseconds would drift.
        for name, pages, delay_ms in [("maxr_saveload.flc", 30, 67),
                                      ("animpro_ANN2.FLI", 19, 5000 / 70)]:
            with self.subTest(file=name):
                self.load()
                self.open_sample(name)
                loop = self.labelled("Loop")
                if loop.is_selected():
                    loop.click()
                self.record_shown_pages()
                self.button("Play").click()
                self.wait(lambda d: self.driver.execute_script(
                    "return document.getElementById('play').textContent") == "Play", 30)
                shown = self.driver.execute_script("return window.shownPages")
                self.assertEqual([s["page"] for s in shown], list(range(1, pages + 1)))
                start = shown[0]["due"]
                for k, s in enumerate(shown):
                    # Due by the accumulated delays, not by the time the page before came.
                    self.assertAlmostEqual(s["due"] - start, k * delay_ms, delta=0.01)
                # Shown close to when due, with no lateness that adds up over the pages (a busy
                # machine may hold up a page now and then, so one late page is allowed for).
                late = sorted(s["time"] - start - k * delay_ms for k, s in enumerate(shown))
                self.assertGreater(late[0], -1)
                self.assertLess(late[len(late) // 2], 20, late)
                self.assertLess(shown[-1]["time"] - start - (pages - 1) * delay_ms, 100)
                self.assertEqual(self.status(), f"Page {pages} of {pages}")

    def test_play_loops_back_to_page_one(self):
        self.load()
        self.open_sample("pillow_2422.flc")
        self.assertTrue(self.labelled("Loop").is_selected())
        self.record_shown_pages()
        self.button("Play").click()
        self.wait(lambda d: len(d.execute_script("return window.shownPages")) >= 30, 30)
        self.button("Pause").click()
        pages = [s["page"] for s in self.driver.execute_script("return window.shownPages")]
        self.assertEqual(pages[:30], list(range(1, 28)) + [1, 2, 3])

    def test_info_panel_shows_what_flic_info_shows(self):
        self.load()
        for name in ["pillow_a.fli", "maxr_saveload.flc", "pillow_2422.flc", "pillow_hopper.fli",
                     "leather_example.flc"]:
            with self.subTest(file=name):
                self.open_sample(name)
                facts = tool_facts(name)
                for key in ["format", "size", "depth", "pages", "delay", "duration", "file size",
                            "stamp", "chunks"]:
                    self.assertEqual(self.fact(key), facts[key], key)
                stamp = self.driver.find_element(By.ID, "stamp")
                self.assertEqual(stamp.is_displayed(), facts["stamp"] == "yes")
                # flic check's verdict, after the file's name.
                check = subprocess.run([FLIC_TOOL, "check", sample(name)], capture_output=True,
                                       text=True).stderr.strip().splitlines()
                self.assertEqual(self.driver.find_element(By.ID, "verdict").text,
                                 check[-1].split(": ", 1)[1])
                notes = [line.split(": ", 1)[1] for line in check if ": note: " in line]
                self.assertEqual([n.text for n in self.driver.find_elements(
                    By.CSS_SELECTOR, "#notes li")], notes)

    def test_damaged_pages_are_marked(self):
        self.load()
        name = "bad/maxr_tank_2008.flc"
        self.open_sample(name)
        check = subprocess.run([FLIC_TOOL, "check", sample(name)], capture_output=True, text=True)
        damaged = sorted({int(p) for p in re.findall(r"damaged: page (\d+),", check.stderr)})
        self.assertTrue(damaged)
        verdict = self.driver.find_element(By.ID, "verdict").text
        self.assertRegex(verdict, r"^damaged: \d+ problems passed over")
        findings = self.driver.find_elements(By.CSS_SELECTOR, "#damage li")
        self.assertEqual(len(findings), len(re.findall(r"damaged: (page|closing)", check.stderr)))
        listed = sorted({int(b.text.split()[1]) for b in
                         self.driver.find_elements(By.CSS_SELECTOR, "#damage li button")})
        self.assertEqual(listed, damaged)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#marks span")),
                         len(damaged))
        badge = self.driver.find_element(By.ID, "damaged-badge")
        self.assertFalse(badge.is_displayed())  # page 1 is whole
        # A finding's button goes to its page, which is marked.
        self.driver.find_elements(By.CSS_SELECTOR, "#damage li button")[2].click()
        self.wait(lambda d: self.status() == f"Page {damaged[2]} of 30")
        self.assertTrue(badge.is_displayed())
        self.assertEqual(self.canvas_pixels(), exported_page(name, damaged[2]))

        # A file refused at its header is named with the reason, and not listed.
        listed = len(self.driver.find_elements(By.CSS_SELECTOR, "#files li"))
        self.labelled("Open").send_keys(sample("bad/pillow_timeout-9139147c.fli"))
        self.wait(lambda d: "pillow_timeout-9139147c.fli: cannot open" in self.status())
        self.assertIn("(code -8)", self.status())
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#files li")), listed)

        # A page that does not decode at all.
        self.open_sample("bad/pillow_crash-5762152299364352.fli")
        self.assertEqual(self.driver.find_element(By.ID, "verdict").text,
                         "damaged: page 1 of 1 does not decode")
        self.assertTrue(self.status().startswith("Page 1 does not decode"), self.status())
        self.assertTrue(badge.is_displayed())

    def test_several_files_in_the_list_opened_and_dropped(self):
        self.load()
        self.open_sample("pillow_a.fli")
        # A file dropped on the page joins the list as an opened one does.
        with open(sample("maxr_saveload.flc"), "rb") as f:
            dropped = base64.b64encode(f.read()).decode()
        self.driver.execute_script("""
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const data = new DataTransfer();
            data.items.add(new File([bytes], 'maxr_saveload.flc'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true}));
            """, dropped)
        self.wait(lambda d: self.status() == "Page 1 of 30")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#files li")), 2)
        self.go_to_page(5)
        self.driver.find_element(By.XPATH, '//nav//button[.="pillow_a.fli"]').click()
        self.wait(lambda d: self.status() == "Page 1 of 384")
        self.assertEqual(self.fact("size"), "320 x 200")
        self.assertEqual(self.canvas_pixels(), exported_page("pillow_a.fli", 1))
        # Closing the file shown shows the next one in the list.
        self.driver.find_element(By.XPATH, '//button[@aria-label="Close pillow_a.fli"]').click()
        self.wait(lambda d: self.status() == "Page 1 of 30")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#files li")), 1)
        self.assertEqual(self.fact("file"), "maxr_saveload.flc")

    def test_save_page_sheet_and_video(self):
        self.load()
        self.open_sample("maxr_saveload.flc")
        self.go_to_page(9)
        self.button("Save page").click()
        with Image.open(self.downloaded("-page-0009.png")) as png:
            self.assertEqual(png.convert("RGBA").tobytes(), exported_page("maxr_saveload.flc", 9))

        self.button("Sheet").click()
        self.wait(lambda d: d.find_element(By.ID, "sheet").get_attribute("naturalWidth") not in
                  (None, "0") and d.find_element(By.ID, "sheet").is_displayed())
        width, height = self.driver.execute_script(
            "const s = document.getElementById('sheet'); return [s.naturalWidth, s.naturalHeight]")
        # 8 columns and 4 rows of thumbnails of 60 x 120 (the picture is 128 x 256).
        self.assertEqual((width, height), (8 * 66 + 6, 4 * (120 + 16 + 6) + 6))

        start = time.monotonic()
        self.button("Save video").click()
        video = self.downloaded(".webm", 60)
        self.wait(lambda d: os.path.getsize(video) > 0 and not video.endswith(".crdownload"))
        # As long as the animation: 30 pages of 67 ms.
        self.assertGreaterEqual(time.monotonic() - start, 30 * 0.067)
        with open(video, "rb") as f:
            self.assertEqual(f.read(4), b"\x1a\x45\xdf\xa3")  # WebM's EBML header

    def test_sheet_of_a_long_animation_fits_a_canvas(self):
        # 4000 pages (the most a file holds) of 320 x 240: at eight thumbnails of 160 x 120 a
        # row the sheet would be 71000 pixels tall, more than a canvas can be.
        with tempfile.TemporaryDirectory() as folder:
            picture = os.path.join(folder, "ramp.png")
            ramp = Image.new("L", (320, 240))
            ramp.putdata([(x + y) % 256 for y in range(240) for x in range(320)])
            ramp.save(picture)
            long_file = os.path.join(folder, "long.flc")
            subprocess.run([FLIC_TOOL, "create", long_file] + [picture] * 4000 + ["--quiet"],
                           check=True)
            self.load()
            self.labelled("Open").send_keys(long_file)
            self.wait(lambda d: self.status() == "Page 1 of 4000")
        self.button("Sheet").click()
        self.wait(lambda d: self.status() == "Sheet of 4000 pages", 60)
        width, height = self.driver.execute_script(
            "const s = document.getElementById('sheet'); return [s.naturalWidth, s.naturalHeight]")
        self.assertLessEqual(max(width, height), 16384)
        self.assertLessEqual(width * height, 32 * 1024 * 1024)
        self.assertGreater(min(width, height), 1000)

    def test_opens_from_a_file_url(self):
        self.load("file://" + os.path.join(WEB_DIR, "index.html"))
        self.open_sample("pillow_2422.flc")
        self.go_to_page(12)
        self.assertEqual(self.canvas_pixels(), exported_page("pillow_2422.flc", 12))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
