"""Time and peak resident memory of whole `vivenza-batch convert` runs from
a 24-megapixel JPEG into each output format, and of a run that carries a
photo's metadata into an uncompressed TIFF, and a batch of small files into
an empty folder. Medians of alternated runs; pass two builds' vivenza-batch
to compare them side by side.

    python3 bench/encode-write.py build/src/batch/vivenza-batch [other/vivenza-batch]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 7
batches = sys.argv[1:] or [os.path.join("build", "src", "batch", "vivenza-batch")]
work = tempfile.mkdtemp(prefix="vivenza-encode-")
big = os.path.join(work, "big.jpg")
meta = os.path.join(work, "meta.jpg")
tiff = os.path.join(tempfile.gettempdir(), "vivenza-bench", "rgb-6000x4000.tiff")
if not os.path.exists(tiff):
    subprocess.run([os.path.join("build", "bench", "image_bench"), "--benchmark_filter=BM_CompactBitmapFromFile"],
                   check=True, stdout=subprocess.DEVNULL)
subprocess.run(["vips", "copy", tiff, big + "[Q=90]"], check=True)
shutil.copy(big, meta)
subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=Vivenza Optics", "-Model=Cam 1",
                "-DateTimeOriginal=2024:05:01 10:20:30", "-ExposureTime=1/250", "-FNumber=2.8", "-ISO=200",
                "-XMP-dc:Creator=Ann", "-IPTC:City=Lisbon", "-XResolution=300", "-YResolution=300", meta],
               check=True)


def run(batch, arguments):
    start = time.perf_counter()
    child = subprocess.Popen([batch] + arguments)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{batch} {' '.join(arguments)} failed")
    return elapsed, usage.ru_maxrss * 1024


def compare(label, arguments, setup=None):
    times = {b: [] for b in batches}
    peaks = {b: 0 for b in batches}
    for _ in range(RUNS):
        for b in batches:
            if setup:
                setup()
            t, peak = run(b, arguments)
            times[b].append(t)
            peaks[b] = max(peaks[b], peak)
    for i, b in enumerate(batches):
        print(f"{label:40s} [{i}] {statistics.median(times[b]) * 1000:8.0f} ms  peak RSS {peaks[b] / 1e6:6.1f} MB")


out = os.path.join(work, "out.tiff")
# big.jpg carries the EXIF block libvips writes; --strip leaves it out.
for fmt, name in (("tiff", "out.tiff"), ("tiff-lzw", "out.tiff"), ("jpeg", "out.jpg")):
    compare(f"convert big.jpg --format {fmt}", ["convert", big, "-o", os.path.join(work, name), "--format", fmt])
    compare(f"convert big.jpg --format {fmt} --strip",
            ["convert", big, "-o", os.path.join(work, name), "--format", fmt, "--strip"])
compare("convert meta.jpg --format tiff (metadata)", ["convert", meta, "-o", out, "--format", "tiff"])
# From the uncompressed TIFF, whose reading costs the least memory: here
# the output's own buffer shows in the peak.
for fmt in ("tiff", "tiff-lzw", "jpeg"):
    compare(f"convert rgb-6000x4000.tiff --format {fmt}",
            ["convert", tiff, "-o", os.path.join(work, "out." + ("jpg" if fmt == "jpeg" else "tiff")), "--format", fmt])

# 200 two-megapixel JPEGs into a folder emptied before every run: no file
# replaces another.
small = os.path.join(work, "small")
os.makedirs(small)
subprocess.run(["vips", "resize", tiff, os.path.join(small, "p.jpg[Q=90]"), "0.29"], check=True)
for i in range(200):
    shutil.copy(os.path.join(small, "p.jpg"), os.path.join(small, f"p{i:03d}.jpg"))
os.remove(os.path.join(small, "p.jpg"))
inputs = sorted(os.path.join(small, f) for f in os.listdir(small))
target = os.path.join(work, "outputs")


def empty_target():
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)


compare("200 files into an empty folder (tiff)", ["convert"] + inputs + ["-o", target, "--format", "tiff"],
        empty_target)
compare("200 files, --strip, empty folder", ["convert"] + inputs + ["-o", target, "--format", "tiff", "--strip"],
        empty_target)
# The same outputs written again: every file replaces one, and is synced.
compare("200 files, --strip, replacing", ["convert"] + inputs + ["-o", target, "--format", "tiff", "--strip"])
shutil.rmtree(work)
