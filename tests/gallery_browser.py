#!/usr/bin/python3
"""The gallery's page in headless Chromium: `gallery_browser.py KELVO MAKER`.

MAKER writes a collection (tests/make_gallery_collection.cpp), KELVO makes
its gallery, and the page, opened from file://, is checked as a user meets
it: no console error, one card per file, the damaged marks on the files
--check calls damaged, the filters, a card opening its full PNG at its
natural size, a comment that is markup shown as its characters, the same
page from a plain web server, the cards of the pictures inside a ZIP
file, and a screenshot that is not blank. Exit
status 0 when every check passed."""

import functools
import http.server
import json
import os
import struct
import subprocess
import sys
import tempfile
import threading
import zipfile
import zlib

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

FAILURES = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        FAILURES.append(what)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


def browser(profile):
    options = webdriver.ChromeOptions()
    arguments = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=1400,2400"]
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    for argument in arguments:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def png_pixels(data):
    """Width, height and rows of RGB(A) bytes of an 8-bit PNG (what Chromium's screenshots are)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def shown_paths(driver):
    return set(driver.execute_script(
        "return [...document.querySelectorAll('.card .path')].map(p => p.textContent)"))


def type_filter(driver, text):
    box = driver.find_element(By.ID, "filter")
    box.clear()
    for character in text:  # one keystroke at a time, as a user types
        box.send_keys(character)


def main():
    kelvo, maker = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "coll"))
        subprocess.run([maker, os.path.join(work, "coll")], check=True)
        made = subprocess.run([kelvo, "--gallery=gal", "--recursive", "coll"], cwd=work, capture_output=True)
        check(made.returncode == 1, "kelvo --gallery ends with status 1 for a collection with damaged files")
        checked = subprocess.run([kelvo, "--check", "--json", "--recursive", "coll"], cwd=work,
                                 capture_output=True, check=False)
        lines = [json.loads(line) for line in checked.stdout.decode().splitlines()]
        damaged = {line["path"] for line in lines if line.get("picture") and line["picture"]["status"] == "damaged"}
        check(len(lines) == 10 and len(damaged) == 2, "--check finds 10 files, 2 of them damaged")

        driver = browser(os.path.join(work, "profile"))
        try:
            driver.get("file://" + os.path.join(work, "gal", "index.html"))
            WebDriverWait(driver, 10).until(lambda d: d.find_elements(By.CSS_SELECTOR, ".card"))
            cards = driver.find_elements(By.CSS_SELECTOR, ".card")
            check(len(cards) == len(lines), "one card per file: %d cards, %d files" % (len(cards), len(lines)))
            check(shown_paths(driver) == {line["path"] for line in lines}, "the cards show the files' paths, the Shift-JIS one as its characters")
            check(driver.find_element(By.ID, "count").text == "10 of 10 pictures", "the count says 10 of 10")
            marked = set(driver.execute_script(
                "return [...document.querySelectorAll('.card.damaged .path')].map(p => p.textContent)"))
            check(marked == damaged, "damaged marks on %s, --check says %s" % (sorted(marked), sorted(damaged)))
            rows = set(driver.execute_script(
                "return [...document.querySelectorAll('.card.damaged .mark')].map(m => m.textContent)"))
            expected_rows = {"damaged: breaks at row %d of %d" % (line["picture"]["rows"], line["height"])
                             for line in lines if line["path"] in damaged}
            check(rows == expected_rows, "the marks give the row where each picture breaks: %s" % sorted(rows))

            # The hostile comment is text: no element made of it, no alert.
            hostile = driver.execute_script(
                "const card = [...document.querySelectorAll('.card')].find(c => c.querySelector('.path').textContent.endsWith('STARS.PI'));"
                "const comment = card.querySelector('.comment');"
                "return [comment.textContent, comment.children.length, document.querySelectorAll('img[src=x]').length]")
            check(hostile == ["<img src=x onerror=alert(1)>", 0, 0], "a comment of markup shows as its characters: %s" % hostile)
            try:
                driver.switch_to.alert
                check(False, "no alert")
            except NoAlertPresentException:
                check(True, "no alert")

            # Filtering as one types, and the other filters.
            type_filter(driver, "garden")
            check(shown_paths(driver) == {"coll/ROSE.PI", "coll/garden/TULIP.PI", "coll/garden/FENCE.PI",
                                          "coll/garden/花.PI", "coll/garden/NOTES.PI"},
                  "'garden' keeps the garden folder and the rose of its comment: %s" % sorted(shown_paths(driver)))
            type_filter(driver, "garden taro")
            check(shown_paths(driver) == {"coll/garden/TULIP.PI", "coll/garden/FENCE.PI"}, "'garden taro' keeps TARO's two")
            type_filter(driver, "花子")
            check(shown_paths(driver) == {"coll/garden/花.PI"}, "a Japanese user name filters")
            type_filter(driver, "")
            driver.find_element(By.ID, "damaged").click()
            check(shown_paths(driver) == damaged, "damaged only")
            driver.find_element(By.ID, "damaged").click()
            driver.execute_script("const s = document.getElementById('colours'); s.value = '256'; s.dispatchEvent(new Event('change'))")
            check(shown_paths(driver) == {"coll/sky/SUNSET.PI", "coll/sky/CLOUD.PI"}, "256 colours")
            driver.execute_script("const s = document.getElementById('colours'); s.value = ''; s.dispatchEvent(new Event('change'))")
            driver.execute_script("const s = document.getElementById('folder'); s.value = 'coll/sky/night'; s.dispatchEvent(new Event('change'))")
            check(shown_paths(driver) == {"coll/sky/night/MOON.PI", "coll/sky/night/STARS.PI", "coll/sky/night/COMET.PI"}, "a folder")
            driver.execute_script("const s = document.getElementById('folder'); s.value = ''; s.dispatchEvent(new Event('change'))")
            driver.execute_script("const s = document.getElementById('sort'); s.value = 'size'; s.dispatchEvent(new Event('change'))")
            order = driver.execute_script("return [...document.querySelectorAll('.card')].sort((a, b) => (parseInt(a.style.top) - parseInt(b.style.top)) || (parseInt(a.style.left) - parseInt(b.style.left))).map(c => c.querySelector('.path').textContent)")
            name = lambda line: bytes.fromhex(line["path_hex"]) if line["path_hex"] else line["path"].encode()
            sizes = {line["path"]: os.path.getsize(os.path.join(work.encode(), name(line))) for line in lines}
            check(order == sorted(sizes, key=lambda p: (sizes[p], p)), "sorted by size")

            driver.save_screenshot(os.path.join(work, "grid.png"))
            # A card opens its full PNG at its natural size, dots widened by whole numbers.
            driver.execute_script("[...document.querySelectorAll('.card')].find(c => c.querySelector('.path').textContent.endsWith('TULIP.PI')).click()")
            WebDriverWait(driver, 10).until(lambda d: d.execute_script(
                "const i = document.getElementById('viewer-image'); return i.complete && i.naturalWidth > 0"))
            shape = driver.execute_script(
                "const i = document.getElementById('viewer-image'); return [i.naturalWidth, i.naturalHeight, i.width, i.height, getComputedStyle(i).imageRendering, document.getElementById('viewer').hidden]")
            check(shape[:2] == [320, 200], "the full PNG is 320x200: %s" % shape[:2])
            check(shape[2] % 320 == 0 and shape[3] == 2 * 200 * (shape[2] // 320) and shape[4] == "pixelated" and not shape[5],
                  "shown at a whole multiple with 2:1 dots, pixelated: %s" % shape)
            header = driver.find_element(By.ID, "viewer-header").text
            check("Tulips in spring" in header and "TARO" in header and "MSX" in header and "swatch" not in header,
                  "the viewer shows the header's fields")
            check(len(driver.find_elements(By.CSS_SELECTOR, "#viewer-header .swatch")) == 32,
                  "the palette as swatches (the header's and the colours drawn)")
            links = driver.execute_script("return [document.getElementById('viewer-png').getAttribute('href'), document.getElementById('viewer-original').getAttribute('href')]")
            check(links == ["pictures/coll/garden/TULIP.PI.png", "../coll/garden/TULIP.PI"], "links to the PNG and the original: %s" % links)
            driver.save_screenshot(os.path.join(work, "viewer.png"))

            errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
            check(errors == [], "no console error: %s" % errors)

            # The same page from a plain static web server.
            handler = functools.partial(QuietHandler, directory=os.path.join(work, "gal"))
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            try:
                driver.get("http://127.0.0.1:%d/index.html" % server.server_address[1])
                WebDriverWait(driver, 10).until(lambda d: d.find_elements(By.CSS_SELECTOR, ".card"))
                WebDriverWait(driver, 10).until(lambda d: d.execute_script(
                    "return [...document.querySelectorAll('.card img')].every(i => i.complete)"))
                loaded = driver.execute_script(
                    "return [document.querySelectorAll('.card').length,"
                    " [...document.querySelectorAll('.card img')].filter(i => i.naturalWidth > 0).length]")
                check(loaded == [10, 9], "from a web server: 10 cards, 9 thumbnails loaded: %s" % loaded)
                errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
                check(errors == [], "no console error from a web server: %s" % errors)
            finally:
                server.shutdown()

            # The pictures inside an archive: a card each, shown inside the
            # archive as a folder, the original link pointing at the archive.
            os.mkdir(os.path.join(work, "zipped"))
            with zipfile.ZipFile(os.path.join(work, "zipped", "ALBUM.ZIP"), "w") as album:
                album.write(os.path.join(work, "coll", "ROSE.PI"), "flowers/ROSE.PI")
                album.write(os.path.join(work, "coll", "garden", "TULIP.PI"), "TULIP.PI")
            zipped = subprocess.run([kelvo, "--gallery=zgal", "--recursive", "zipped"], cwd=work, capture_output=True)
            check(zipped.returncode == 0, "kelvo --gallery of an archive ends with status 0: %s" % zipped.stderr)
            driver.get("file://" + os.path.join(work, "zgal", "index.html"))
            WebDriverWait(driver, 10).until(lambda d: d.find_elements(By.CSS_SELECTOR, ".card"))
            check(shown_paths(driver) == {"zipped/ALBUM.ZIP/flowers/ROSE.PI", "zipped/ALBUM.ZIP/TULIP.PI"},
                  "the members' cards show ARCHIVE/MEMBER: %s" % sorted(shown_paths(driver)))
            driver.execute_script("[...document.querySelectorAll('.card')].find(c => c.querySelector('.path').textContent.endsWith('ROSE.PI')).click()")
            WebDriverWait(driver, 10).until(lambda d: d.execute_script(
                "const i = document.getElementById('viewer-image'); return i.complete && i.naturalWidth > 0"))
            opened = driver.execute_script(
                "return [document.getElementById('viewer-title').textContent, document.getElementById('viewer-image').naturalWidth,"
                " document.getElementById('viewer-png').getAttribute('href'), document.getElementById('viewer-original').getAttribute('href')]")
            check(opened == ["zipped/ALBUM.ZIP/flowers/ROSE.PI", 640, "pictures/zipped/ALBUM.ZIP/flowers/ROSE.PI.png",
                             "../zipped/ALBUM.ZIP"], "a member opens its own PNG and links to its archive: %s" % opened)
            errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
            check(errors == [], "no console error on the archive's page: %s" % errors)
        finally:
            driver.quit()

        width, height, channels, rows = png_pixels(open(os.path.join(work, "grid.png"), "rb").read())
        colours = {row[i:i + 3] for row in rows[::16] for i in range(0, width * channels, channels * 16)}
        check(width > 0 and len(colours) > 20, "the screenshot is not blank: %d colours sampled" % len(colours))
        if os.environ.get("KELVO_SCREENSHOTS"):
            for name in ("grid.png", "viewer.png"):
                os.replace(os.path.join(work, name), os.path.join(os.environ["KELVO_SCREENSHOTS"], name))
    print("%d passed, %d failed" % (0 if FAILURES else 1, 1 if FAILURES else 0))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
