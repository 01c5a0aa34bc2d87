"""`vivenza-batch convert X -o out.tiff --format tiff` beside `vips copy X
out.tiff` for a 24-megapixel JPEG, PNG and PPM, runs alternated in one
process; prints the medians, their ratio and the peak resident memory of
convert as a multiple of the 72 MB of pixels. The inputs are made with vips
(blurred noise, so that the files compress like a photo). Needs vips
(libvips-tools).

    python3 bench/decode-vs-vips.py [build] [runs] [other vivenza-batch]

With a third argument the other vivenza-batch (say, an older build) runs
alternated with the two as well."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
other = sys.argv[3] if len(sys.argv) > 3 else None
batch = os.path.join(build, "src", "batch", "vivenza-batch")
width, height = 6000, 4000
pixels = width * height * 3
folder = os.path.join(tempfile.gettempdir(), "vivenza-bench")
os.makedirs(folder, exist_ok=True)


def vips(*arguments):
    subprocess.run(["vips", *arguments], check=True)


photo = os.path.join(folder, "photo-6000x4000.v")
if not os.path.exists(photo):
    parts = []
    for band, (mean, sigma) in enumerate(((128, 60), (110, 50), (90, 40))):
        part = os.path.join(folder, f"band{band}.v")
        vips("gaussnoise", part, str(width), str(height), "--mean", str(mean), "--sigma", str(sigma))
        parts.append(part)
    joined = os.path.join(folder, "joined.v")
    blurred = os.path.join(folder, "blurred.v")
    vips("bandjoin", " ".join(parts), joined)
    vips("gaussblur", joined, blurred, "1.5")
    vips("cast", blurred, photo, "uchar")
    for path in parts + [joined, blurred]:
        os.remove(path)
inputs = {}
for kind, suffix in (("JPEG", ".jpg[Q=90]"), ("PNG", ".png[compression=6]"), ("PPM", ".ppm")):
    path = os.path.join(folder, "photo-6000x4000" + suffix.split("[")[0])
    if not os.path.exists(path):
        vips("copy", photo, os.path.join(folder, "photo-6000x4000" + suffix))
    inputs[kind] = path


def timed(command):
    start = time.perf_counter()
    child = subprocess.Popen(command)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return time.perf_counter() - start, usage.ru_maxrss * 1024


with tempfile.TemporaryDirectory() as out:
    ours = os.path.join(out, "vivenza.tiff")
    theirs = os.path.join(out, "vips.tiff")
    older = os.path.join(out, "other.tiff")
    for kind, path in inputs.items():
        commands = {"vivenza-batch": [batch, "convert", path, "-o", ours, "--format", "tiff"],
                    "vips copy": ["vips", "copy", path, theirs]}
        if other:
            commands["other vivenza-batch"] = [other, "convert", path, "-o", older, "--format", "tiff"]
        times = {name: [] for name in commands}
        peaks = {name: 0 for name in commands}
        for name, command in commands.items():  # warm the page cache
            timed(command)
        for _ in range(runs):
            for name, command in commands.items():
                seconds, peak = timed(command)
                times[name].append(seconds)
                peaks[name] = max(peaks[name], peak)
        # The same pixels as vips reads (its JPEG decoder is libjpeg with the same settings).
        difference = os.path.join(out, "difference.v")
        magnitude = os.path.join(out, "magnitude.v")
        vips("subtract", ours, theirs, difference)
        vips("abs", difference, magnitude)
        largest = float(subprocess.run(["vips", "max", magnitude], check=True, capture_output=True,
                                       text=True).stdout)
        median = {name: statistics.median(values) for name, values in times.items()}
        line = (f"{kind}: vivenza-batch {median['vivenza-batch']:.3f} s, vips copy {median['vips copy']:.3f} s, "
                f"ratio {median['vivenza-batch'] / median['vips copy']:.2f}; peak RSS "
                f"{peaks['vivenza-batch'] / pixels:.2f} x the pixels (vips {peaks['vips copy'] / pixels:.2f} x)")
        if other:
            line += (f"; other build {median['other vivenza-batch']:.3f} s, "
                     f"{peaks['other vivenza-batch'] / pixels:.2f} x the pixels")
        print(line + f"; largest difference from vips {largest:g}", flush=True)
