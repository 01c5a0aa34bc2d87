"""Reading, side by side with the peers: `vivenza-batch convert X -o out.tiff
--format tiff` beside `vips copy X out.tiff` for JPEG, PNG and PPM input at
24 and 96 megapixels, and PPM -> JPEG beside cjpeg at the same quality.
Medians of alternated runs, ours / peer. Needs vips and cjpeg
(scripts/install-bench-deps)."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_images  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else "build"
sizes = sys.argv[2:] or list(bench_images.SIZES)
batch = bench_images.batch(build)
with tempfile.TemporaryDirectory() as out:
    ours, theirs = os.path.join(out, "ours.tiff"), os.path.join(out, "vips.tiff")
    for size in sizes:
        for extension in ("jpg", "png", "ppm"):
            image = bench_images.picture(build, size, extension)
            times, _ = bench_images.alternated([
                ("ours", f"{batch} convert {image} -o {ours} --format tiff"),
                ("vips", f"vips copy {image} {theirs}")])
            print(f"{size} {extension} -> TIFF: vivenza-batch {times['ours']:.3f} s, "
                  f"vips copy {times['vips']:.3f} s, ratio {times['ours'] / times['vips']:.2f}")
        image = bench_images.picture(build, size, "ppm")
        jpeg = os.path.join(out, "ours.jpg")
        times, _ = bench_images.alternated([
            ("ours", f"{batch} convert {image} -o {jpeg} --format jpeg --quality 75"),
            ("cjpeg", f"cjpeg -quality 75 -outfile {os.path.join(out, 'cjpeg.jpg')} {image}")])
        print(f"{size} PPM -> JPEG: vivenza-batch {times['ours']:.3f} s, cjpeg {times['cjpeg']:.3f} s, "
              f"ratio {times['ours'] / times['cjpeg']:.2f}")
