#!/usr/bin/python3
"""The web page's speed and size: the time from navigation to the boxes showing a loaded file,
against a bare static page with the same form whose script puts the same two values in (medians
of alternating runs in one headless Chromium), and the bytes the page transfers, compressed.
The file is handed to each page's load path as soon as the page can take it, by a script the
browser runs at the start of every document (as an installed app is handed the file it was
opened with), and the time is the page's own clock when the boxes show it: no round trip of
the driver falls inside what is measured.

    tests/web/bench_web.py SITE [RUNS]
"""
import gzip
import pathlib
import shutil
import statistics
import sys
import tempfile

ARGUMENTS = sys.argv[1:]
sys.argv[1:] = ARGUMENTS[:1]  # the tests' module takes the site from here when imported
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import web_page_test as pages  # noqa: E402  (the page's server and browser, as its tests have them)

BARE_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>bare</title>
<link rel="stylesheet" href="quenmoor.css">
<script src="bare.js" defer></script></head><body>
<div id="MainForm" class="window"><div id="Client" class="client">
<fieldset id="Frame1" class="control"><legend>Fantastic Dizzy </legend></fieldset>
<label id="Label1" class="control" for="Text1">Stars Left</label>
<input id="Text1" class="control" type="text">
<label id="Label2" class="control" for="Text2">Lives</label>
<input id="Text2" class="control" type="text">
<button id="Command1" class="control" type="button">Save!</button>
<button id="Command2" class="control" type="button">Cancel</button>
</div></div></body></html>
"""

# The same steps as the page's load path, without the editor: a file read, two bytes shown.
BARE_SCRIPT = """'use strict';
window.quenmoor = {openHandle: async (handle) => {
  const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
  document.getElementById('Text1').value = String(bytes[42379]);
  document.getElementById('Text2').value = String(bytes[42433]);
}};
document.documentElement.dataset.ready = 'true';
"""

# Run by the browser at the start of every document: as soon as the page's script has given its
# load path (window.quenmoor), the file goes to it, as an installed app's launch hands it; `shown`
# is when that load has finished with the boxes showing the file (-1: they show something else).
HAND_THE_FILE = """
window.benchShown = new Promise((resolve) => {
  const handle = navigator.storage.getDirectory().then((root) => root.getFileHandle('bench.gs0'));
  Object.defineProperty(window, 'quenmoor', {configurable: true, set(loadPaths) {
    Object.defineProperty(window, 'quenmoor', {value: loadPaths, writable: true});
    handle.then((h) => loadPaths.openHandle(h)).then(() =>
      resolve(document.getElementById('Text1').value === '5' ? performance.now() : -1));
  }});
});
"""


def main():
    site = pathlib.Path(ARGUMENTS[0])
    runs = int(ARGUMENTS[1]) if len(ARGUMENTS) > 1 else 31
    sizes = {}
    for name in ["index.html", "quenmoor.css", "quenmoor.js", "quenmoor.wasm"]:
        sizes[name] = len(gzip.compress((site / name).read_bytes(), 9))
    for name, size in sizes.items():
        print(f"{name:24} {size:7} bytes compressed")
    print(f"{'page, script and wasm':24} {sum(sizes.values()):7} bytes compressed (goal: 100 KB)")

    with tempfile.TemporaryDirectory() as scratch:
        both = pathlib.Path(scratch, "site")
        shutil.copytree(site, both)
        (both / "service-worker.js").write_text("")  # both pages as the network gives them
        (both / "bare.html").write_text(BARE_PAGE)
        (both / "bare.js").write_text(BARE_SCRIPT)
        pages.SITE = both
        bench = pages.WebPageTest("test_load_edit_save_writes_only_the_changed_byte")
        pages.WebPageTest.setUpClass()
        try:
            bench.driver.get(pages.WebPageTest.address)
            bench.put_file("bench.gs0", pages.save_state(5, 3))
            bench.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                         {"source": HAND_THE_FILE})
            times = {"page": [], "bare": []}
            for _ in range(runs):
                for kind, path in [("page", ""), ("bare", "bare.html")]:
                    bench.driver.get(pages.WebPageTest.address + path)
                    shown = bench.driver.execute_async_script(
                        "window.benchShown.then(arguments[0])")
                    assert shown > 0, "the boxes did not show the file"
                    times[kind].append(shown)
        finally:
            pages.WebPageTest.tearDownClass()
    page, bare = statistics.median(times["page"]), statistics.median(times["bare"])
    print(f"navigation to the boxes showing a loaded file, median of {runs} alternating runs:")
    print(f"  the page {page:.1f} ms, a bare page with the same form {bare:.1f} ms, "
          f"ratio {page / bare:.2f} (goal: 1.2 or less)")
    # How far the runs spread: on a busy machine the middle half alone can be wider than the
    # difference measured.
    if runs >= 4:
        spread = {kind: statistics.quantiles(times[kind], n=4) for kind in times}
        print("  middle half of the runs: the page {:.1f} to {:.1f} ms, the bare page {:.1f} to "
              "{:.1f} ms".format(spread["page"][0], spread["page"][2], spread["bare"][0],
                                 spread["bare"][2]))


if __name__ == "__main__":
    main()
