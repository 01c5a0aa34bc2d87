"""The test pictures the side-by-side scripts share: the 24-megapixel TIFF
that image_bench writes, and from it (through vips) the same picture as
JPEG, PNG and PPM at 24 and 96 megapixels, kept in the temporary folder."""
import os
import subprocess
import tempfile

FOLDER = os.path.join(tempfile.gettempdir(), "vivenza-bench")
SIZES = {"24mp": (6000, 4000), "96mp": (12000, 8000)}


def base_tiff(build):
    image = os.path.join(FOLDER, "rgb-6000x4000.tiff")
    if not os.path.exists(image):
        subprocess.run([os.path.join(build, "bench", "image_bench"),
                        "--benchmark_filter=BM_CompactBitmapFromFile"], check=True,
                       stdout=subprocess.DEVNULL)
    return image


def picture(build, size, extension):
    """The picture at SIZES[size] as .tiff, .jpg, .png or .ppm."""
    if size == "24mp" and extension == "tiff":
        return base_tiff(build)
    path = os.path.join(FOLDER, f"{size}.{extension}")
    if os.path.exists(path):
        return path
    source = base_tiff(build)
    if size != "24mp":
        source = os.path.join(FOLDER, f"{size}.v")
        if not os.path.exists(source):
            subprocess.run(["vips", "resize", base_tiff(build), source, "2"], check=True)
    suffix = "[Q=90]" if extension == "jpg" else ""
    subprocess.run(["vips", "copy", source, path + suffix], check=True)
    return path


def batch(build):
    return os.path.join(build, "src", "batch", "vivenza-batch")


def hyperfine(commands, runs=5):
    """Mean seconds of each named command, timed by hyperfine in one run."""
    import json
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, "times.json")
        arguments = ["hyperfine", "--warmup", "1", "--runs", str(runs), "--export-json", report]
        for name, command in commands:
            arguments += ["-n", name, command]
        subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
        with open(report) as f:
            return {r["command"]: r["median"] for r in json.load(f)["results"]}
