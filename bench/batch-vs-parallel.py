"""A batch of 200 two-megapixel JPEGs converted to JPEG: `vivenza-batch
convert --jobs N` (one process) beside GNU `parallel -jN` running one
vivenza-batch per file, N the number of cores; prints the throughput ratio
(ours / parallel's, higher is better). Needs vips and parallel."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_images  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else "build"
count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
batch = bench_images.batch(build)
jobs = len(os.sched_getaffinity(0))
folder = os.path.join(bench_images.FOLDER, f"batch-{count}")
if not os.path.exists(os.path.join(folder, f"{count - 1:03}.jpg")):
    os.makedirs(folder, exist_ok=True)
    # 1732 x 1155 pixels: two megapixels cut from different places of the photo.
    base = bench_images.base_tiff(build)
    for i in range(count):
        left, top = (i * 37) % (6000 - 1732), (i * 53) % (4000 - 1155)
        subprocess.run(["vips", "crop", base, os.path.join(folder, f"{i:03}.jpg[Q=90]"),
                        str(left), str(top), "1732", "1155"], check=True)
with tempfile.TemporaryDirectory() as out:
    ours, theirs = os.path.join(out, "ours"), os.path.join(out, "parallel")
    # Each run writes into an empty folder, as a new batch does.
    times, _ = bench_images.alternated([
        ("jobs", f"rm -rf {ours} && {batch} convert {folder}/*.jpg -o {ours} --format jpeg --jobs {jobs} --quiet"),
        ("parallel", f"rm -rf {theirs} && mkdir {theirs} && parallel --will-cite -j{jobs} {batch} convert {{}} "
                     f"-o {theirs}/ --format jpeg ::: {folder}/*.jpg")], runs=5)
    # Both wrote the same files.
    subprocess.run(["diff", "-r", "-q", ours, theirs], check=True)
    print(f"{count} files, {jobs} jobs: --jobs {times['jobs']:.2f} s, parallel -j{jobs} "
          f"{times['parallel']:.2f} s, throughput ratio {times['parallel'] / times['jobs']:.2f}")
