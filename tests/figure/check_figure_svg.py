#!/usr/bin/python3
"""The SVG that print -dsvg writes, read back as XML: the plotted line's
points lie where the data put them, the labels are there as text, and
saveas picks the format by the file's extension.

Usage: check_figure_svg.py WINE_RUN TARVEK_EXE
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def run_host(wine_run, tarvek, folder, commands):
    # A script saved as UTF-8, as an editor would save it.
    script = os.path.join(folder, "script.tks")
    with open(script, "w", encoding="utf-8") as f:
        f.write(commands + "\n")
    result = subprocess.run([wine_run, tarvek, windows_path(script)], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("the host failed: %r" % result.stderr.decode(errors="replace"))


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def texts(root):
    return ["".join(t.itertext()) for t in root.iter(SVG + "text")]


def check_line_and_labels(wine_run, tarvek, folder):
    path = os.path.join(folder, "line.svg")
    # The title holds a degree sign as UTF-8 bytes, and a TeX alpha.
    title = "Heat (\u00b0C) \\alpha"
    run_host(wine_run, tarvek, folder,
             "plot([1 2 3 4], [1 4 9 16], 'r'); title('%s'); xlabel('time'); ylabel('squares'); "
             "print('-dsvg', '%s')" % (title, windows_path(path)))
    root = ET.parse(path).getroot()
    assert root.tag == SVG + "svg", root.tag
    assert root.get("width") == "560" and root.get("height") == "420", root.attrib
    lines = [p for p in root.iter(SVG + "polyline") if p.get("stroke") == "#ff0000"]
    assert len(lines) == 1, "one red line, got %d" % len(lines)
    points = [tuple(map(float, pair.split(","))) for pair in lines[0].get("points").split()]
    assert len(points) == 4, points
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    steps = [b - a for a, b in zip(xs, xs[1:])]
    assert all(s > 0 for s in steps) and max(steps) - min(steps) < 0.05, xs
    # y grows downwards: 1, 4, 9, 16 map to heights in proportion.
    share = (ys[0] - ys[1]) / (ys[0] - ys[3])
    assert abs(share - 3 / 15) < 0.01, (ys, share)
    shown = texts(root)
    for label in ("Heat (\u00b0C) \u03b1", "time", "squares", "16"):
        assert label in shown, (label, shown)


def check_saveas_by_extension(wine_run, tarvek, folder):
    svg = os.path.join(folder, "saved.svg")
    png = os.path.join(folder, "saved.png")
    run_host(wine_run, tarvek, folder, "plot(1:3); saveas(gcf, '%s'); saveas(gcf, '%s')"
             % (windows_path(svg), windows_path(png)))
    assert ET.parse(svg).getroot().tag == SVG + "svg"
    with open(png, "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n"


def main():
    wine_run, tarvek = sys.argv[1], sys.argv[2]
    checks = [check_line_and_labels, check_saveas_by_extension]
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for check in checks:
            try:
                check(wine_run, tarvek, folder)
                print("ok", check.__name__)
            except AssertionError as e:
                failed += 1
                print("FAILED", check.__name__, e)
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
