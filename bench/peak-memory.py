"""Peak resident memory of `vivenza-batch convert` on the 24-megapixel
uncompressed TIFF that image_bench writes, as a ratio to its 72 MB of pixels."""
import os
import subprocess
import sys
import tempfile

build = sys.argv[1] if len(sys.argv) > 1 else "build"
image = os.path.join(tempfile.gettempdir(), "vivenza-bench", "rgb-6000x4000.tiff")
if not os.path.exists(image):
    subprocess.run([os.path.join(build, "bench", "image_bench"),
                    "--benchmark_filter=BM_CompactBitmapFromFile"], check=True,
                   stdout=subprocess.DEVNULL)
pixels = 6000 * 4000 * 3
with tempfile.TemporaryDirectory() as out:
    for fmt in ("tiff", "tiff-lzw", "tiff-jpeg"):
        child = subprocess.Popen([os.path.join(build, "src", "batch", "vivenza-batch"), "convert",
                                  image, "-o", os.path.join(out, "out.tiff"), "--format", fmt])
        _, status, usage = os.wait4(child.pid, 0)
        if status != 0:
            sys.exit(f"convert --format {fmt} failed")
        peak = usage.ru_maxrss * 1024
        print(f"convert --format {fmt}: peak RSS {peak / 1e6:.1f} MB = {peak / pixels:.2f} x the pixels")
