"""Peak resident memory of `vivenza-batch convert` and of `apply` with each
tool, for TIFF, JPEG, PNG and PPM input of the 24-megapixel picture, as a
ratio to its pixel bytes (width x height x 3), beside `vips copy`'s."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_images  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else "build"
batch = bench_images.batch(build)
width, height = bench_images.SIZES["24mp"]
pixel_bytes = width * height * 3


def peak(arguments):
    child = subprocess.Popen(arguments, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{' '.join(arguments)} failed")
    return usage.ru_maxrss * 1024 / pixel_bytes


tools = bench_images.TOOLS
with tempfile.TemporaryDirectory() as out:
    target = os.path.join(out, "out.tiff")
    for extension in ("tiff", "jpg", "png", "ppm"):
        image = bench_images.picture(build, "24mp", extension)
        figures = [f"convert {peak([batch, 'convert', image, '-o', target, '--format', 'tiff']):.2f}"]
        for tool, settings in tools.items():
            arguments = [batch, "apply", "--tool", tool]
            for setting in settings:
                arguments += ["--set", setting]
            figures.append(f"{tool} {peak(arguments + [image, '-o', target, '--format', 'tiff']):.2f}")
        figures.append(f"vips copy {peak(['vips', 'copy', image, target]):.2f}")
        print(f"{extension}: peak RSS / pixel bytes: " + ", ".join(figures))
