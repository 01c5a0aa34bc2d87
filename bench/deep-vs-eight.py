"""`vivenza-batch apply` of the 24-megapixel picture at 16 bits a sample
beside the same command on its 8-bit original, for each tool: the time as a
ratio to the 8-bit command's (best of three runs each, run alternately), and
the peak resident memory of the 16-bit command as a ratio to its pixel bytes
(width x height x 6). Both write uncompressed TIFF at their own depth."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_images  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else "build"
batch = bench_images.batch(build)
width, height = bench_images.SIZES["24mp"]
eight = bench_images.picture(build, "24mp", "tiff")
deep = os.path.join(bench_images.FOLDER, "24mp-16.tiff")
if not os.path.exists(deep):
    # Every 8-bit value v becomes v * 257: the same picture at 16 bits.
    subprocess.run(["vips", "colourspace", eight, deep, "rgb16"], check=True)

tools = bench_images.TOOLS


def run(arguments, target):
    """Seconds and peak resident bytes of one run writing a new `target`
    (a file replaced is first synced to disk, a new one is not: every run
    writes a new one, so that both depths pay the same)."""
    if os.path.exists(target):
        os.remove(target)
    start = time.perf_counter()
    child = subprocess.Popen(arguments, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{' '.join(arguments)} failed")
    return elapsed, usage.ru_maxrss * 1024


with tempfile.TemporaryDirectory() as out:
    target = os.path.join(out, "out.tiff")
    for tool, settings in tools.items():
        command = [batch, "apply", "--tool", tool]
        for setting in settings:
            command += ["--set", setting]
        times = {eight: [], deep: []}
        peaks = []
        for _ in range(3):
            for image in (eight, deep):
                seconds, peak = run(command + [image, "-o", target, "--format", "tiff"], target)
                times[image].append(seconds)
                if image == deep:
                    peaks.append(peak)
        ratio = min(times[deep]) / min(times[eight])
        memory = min(peaks) / (width * height * 6)
        print(f"{tool}: 16-bit / 8-bit time {ratio:.2f} "
              f"({min(times[deep]):.2f} s / {min(times[eight]):.2f} s), "
              f"16-bit peak RSS / pixel bytes {memory:.2f}")
