"""`vivenza-batch apply --tool brightness --set brightness=20` on the
24-megapixel uncompressed TIFF that image_bench writes, beside `vips maplut`
with the same table on the same file, timed by hyperfine in one run; prints
the ratio. Needs hyperfine and vips (libvips-tools)."""
import json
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
batch = os.path.join(build, "src", "batch", "vivenza-batch")
with tempfile.TemporaryDirectory() as out:
    # Brightness 20 alone: entry i is floor((i / 255 + 0.2) * 255 + 0.5) =
    # i + 51, at most 255.
    identity = os.path.join(out, "identity.v")
    lut = os.path.join(out, "lut.v")
    subprocess.run(["vips", "identity", identity], check=True)
    subprocess.run(["vips", "linear", identity, lut, "1", "51", "--uchar"], check=True)
    for i, want in ((0, 51), (100, 151), (204, 255), (255, 255)):
        got = subprocess.run(["vips", "getpoint", lut, str(i), "0"], check=True,
                             capture_output=True, text=True).stdout.split()
        if float(got[0]) != want:
            sys.exit(f"the vips table has {got[0]} at {i}, not {want}")
    ours = os.path.join(out, "vivenza.tiff")
    theirs = os.path.join(out, "vips.tiff")
    report = os.path.join(out, "times.json")
    subprocess.run(["hyperfine", "--warmup", "2", "--runs", "10", "--export-json", report,
                    "-n", "vivenza-batch",
                    f"{batch} apply --tool brightness --set brightness=20 {image} -o {ours} --format tiff",
                    "-n", "vips maplut", f"vips maplut {image} {theirs} {lut}"], check=True)
    # Both wrote the same pixels.
    difference = os.path.join(out, "difference.v")
    magnitude = os.path.join(out, "magnitude.v")
    subprocess.run(["vips", "subtract", ours, theirs, difference], check=True)
    subprocess.run(["vips", "abs", difference, magnitude], check=True)
    largest = subprocess.run(["vips", "max", magnitude], check=True, capture_output=True, text=True).stdout
    if float(largest) != 0:
        sys.exit(f"the two results differ by up to {largest.strip()}")
    with open(report) as f:
        times = {r["command"]: r["mean"] for r in json.load(f)["results"]}
    ratio = times["vivenza-batch"] / times["vips maplut"]
    print(f"vivenza-batch apply brightness / vips maplut: {ratio:.2f}")
