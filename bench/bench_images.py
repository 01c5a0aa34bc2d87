"""The test pictures the side-by-side scripts share: the 24-megapixel TIFF
that image_bench writes, and from it (through vips) the same picture as
JPEG, PNG and PPM at 24 and 96 megapixels, kept in the temporary folder."""
import os
import sys
import subprocess
import tempfile

FOLDER = os.path.join(tempfile.gettempdir(), "vivenza-bench")
SIZES = {"24mp": (6000, 4000), "96mp": (12000, 8000)}
# Each tool with a setting that changes the picture (their defaults leave
# it as it is, and some tools skip the work then).
TOOLS = {
    "brightness": ["brightness=20"],
    "levels": ["mark1=30"],
    "balance": ["amount=30"],
    "saturation": ["saturation=30"],
    "tone": ["red=30"],
    "sharpness": ["strength=60"],
    "noise-reduction": ["noise-level=5"],
}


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


def alternated(commands, runs=7):
    """Median seconds and largest peak resident memory (bytes) of each named
    shell command, run in turn (one warm-up each, then `runs` rounds that
    take every command once), so that a change in the machine's load falls
    on all of them alike."""
    import statistics
    import time
    times = {name: [] for name, _ in commands}
    peaks = {name: 0 for name, _ in commands}
    for round_ in range(runs + 1):
        for name, command in commands:
            start = time.perf_counter()
            child = subprocess.Popen(["sh", "-c", command], stdout=subprocess.DEVNULL)
            _, status, usage = os.wait4(child.pid, 0)
            if status != 0:
                sys.exit(f"failed: {command}")
            if round_ > 0:
                times[name].append(time.perf_counter() - start)
                peaks[name] = max(peaks[name], usage.ru_maxrss * 1024)
    return {name: statistics.median(values) for name, values in times.items()}, peaks