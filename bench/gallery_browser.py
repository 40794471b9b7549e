#!/usr/bin/python3
"""How the gallery's page does in headless Chromium on a large collection.

usage: bench/gallery_browser.py KELVO MAKER [COUNT] [COPIES]

MAKER (kelvo_make_gallery_collection, built with the tests) writes COUNT
small pictures (default 10000), KELVO makes their gallery, and the page is
opened from file:// RUNS times, each in a fresh profile: the time until the
load event (the page's script has drawn the first screen of cards by then),
and the time of each keystroke of a filter typed into the box (the input
event handled and the layout done). With COPIES (say 10), the catalogue is
then repeated that many times under other folder names (the same thumbnails)
and the page measured again: the page's side of a collection of COUNT *
COPIES pictures. Prints medians and the worst keystroke."""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

RUNS = 5
TYPED = "picture 12"

KEYSTROKE = """
const box = document.getElementById('filter');
const started = performance.now();
box.value = arguments[0];
box.dispatchEvent(new Event('input'));
document.body.getBoundingClientRect();
const cards = document.querySelectorAll('.card').length;
return [performance.now() - started, cards, document.getElementById('count').textContent];
"""


def browser(profile):
    options = webdriver.ChromeOptions()
    for argument in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                     "--window-size=1400,1000"] + (["--no-sandbox"] if os.geteuid() == 0 else []):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def measure(page, work, label):
    loads, strokes, counts = [], [], None
    for run in range(RUNS):
        driver = browser(tempfile.mkdtemp(dir=work))
        try:
            driver.get("file://" + page)
            timing = driver.execute_script(
                "const n = performance.getEntriesByType('navigation')[0];"
                "return [n.domContentLoadedEventEnd, n.loadEventEnd, document.querySelectorAll('.card').length,"
                " document.getElementById('count').textContent]")
            loads.append(timing[1])
            for i in range(1, len(TYPED) + 1):
                spent, cards, count = driver.execute_script(KEYSTROKE, TYPED[:i])
                strokes.append(spent)
                counts = count
        finally:
            driver.quit()
    print("%-28s load %7.1f ms (median of %d, worst %.1f)  keystroke %6.1f ms median, %6.1f ms worst  (%s after '%s'; %s on screen at first)"
          % (label, statistics.median(loads), RUNS, max(loads), statistics.median(strokes), max(strokes), counts, TYPED, timing[2]))


def main():
    kelvo, maker = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    copies = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "coll"))
        subprocess.run([maker, os.path.join(work, "coll"), str(count)], check=True)
        started = time.monotonic()
        subprocess.run([kelvo, "--gallery=gal", "--recursive", "coll"], cwd=work)
        print("kelvo --gallery of %d pictures: %.1f s" % (count, time.monotonic() - started))
        page = os.path.join(work, "gal", "index.html")
        measure(page, work, "%d pictures" % count)
        if copies:
            lines = open(os.path.join(work, "gal", "catalogue.jsonl"), encoding="utf-8").read().splitlines()
            many = []
            for copy in range(copies):
                for line in lines:
                    card = json.loads(line)
                    card["path"] = "copy%d/%s" % (copy, card["path"])
                    many.append(json.dumps(card, ensure_ascii=False))
            with open(os.path.join(work, "gal", "catalogue.js"), "w", encoding="utf-8") as script:
                script.write('"use strict";\nwindow.kelvoCatalogue = [\n' + ",\n".join(many) + "\n];\n")
            measure(page, work, "%d pictures (page only)" % len(many))


if __name__ == "__main__":
    main()
