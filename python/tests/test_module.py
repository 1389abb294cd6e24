"""The module reads what pomaro-cli reads, byte for byte, refuses what it refuses with an
exception that says why, and neither crashes nor leaks on damaged files."""
import gc
import os
import random
import threading
import warnings

import numpy as np
import pytest

import pomaro
from conftest import CORPUS, FIXTURES, HOSTILE, corpus_files, gradient, pcx, run_cli


def dump(cli, path, frame, tolerant):
    """pomaro-cli dump of one frame: (pixels and palette bytes) or None when it refuses."""
    args = ["dump", path, "--frame", str(frame), "--palette"] + (["--tolerant"] if tolerant else [])
    result = run_cli(cli, *args)
    return result.stdout if result.returncode == 0 else None


def module_bytes(frame, picture):
    return frame.pixels.tobytes() + (picture.stored_palette.tobytes() if picture.stored_palette is not None else b"")


def assert_same_as_cli(cli, path, tolerant, frames=None):
    try:
        picture = pomaro.open(path, tolerant=tolerant)
    except pomaro.Error:
        assert dump(cli, path, 1, tolerant) is None, f"{path}: the CLI reads what the module refuses"
        return None
    numbers = frames(picture.frames) if frames else range(picture.frames)
    for n in numbers:
        expected = dump(cli, path, n + 1, tolerant)
        try:
            frame = picture.frame(n)
        except pomaro.Error:
            assert expected is None, f"{path}: frame {n + 1}: the CLI reads what the module refuses"
            continue
        assert expected is not None, f"{path}: frame {n + 1}: the module reads what the CLI refuses"
        got = module_bytes(frame, picture)
        if picture.stored_palette is None:
            expected = expected[:len(got)]  # the palette bytes the CLI adds are not the picture's
        assert got == expected, f"{path}: frame {n + 1} differs from pomaro-cli dump"
    return picture


@pytest.mark.parametrize("name", [f[0] for f in FIXTURES])
def test_every_fixture_equals_cli_dump(cli, files, name):
    path, tolerant = files[name]
    assert assert_same_as_cli(cli, path, tolerant) is not None, f"{name} was refused"


@pytest.mark.parametrize("path", corpus_files("pcx", "tga", "fli", "flc", "anm") or ["<no corpus>"])
@pytest.mark.parametrize("tolerant", [False, True])
def test_corpus_equals_cli_dump(cli, path, tolerant):
    if not os.path.isdir(CORPUS):
        pytest.skip("no ../shared/corpus")
    # The first frames, one in the middle and the last: each dump decodes from the start.
    assert_same_as_cli(cli, path, tolerant, frames=lambda n: sorted({0, 1, n // 2, n - 1} & set(range(n))))


@pytest.mark.parametrize("name", [f[0] for f in FIXTURES])
def test_bytes_read_as_the_file(files, name):
    path, tolerant = files[name]
    by_path = pomaro.open(path, tolerant=tolerant)
    kind = os.path.splitext(path)[1][1:]
    with open(path, "rb") as f:
        by_bytes = pomaro.from_bytes(f.read(), kind, tolerant=tolerant)
    assert (by_bytes.kind, by_bytes.width, by_bytes.height, by_bytes.bpp, by_bytes.frames, by_bytes.delay) == \
        (by_path.kind, by_path.width, by_path.height, by_path.bpp, by_path.frames, by_path.delay)
    for a, b in zip(by_path, by_bytes):
        assert a.pixels.tobytes() == b.pixels.tobytes()
        assert (a.palette is None and b.palette is None) or np.array_equal(a.palette, b.palette)
        assert a.delay == b.delay


# name -> what the picture object says about it
EXPECTED = {
    "pcx8": dict(kind="PCX", width=16, height=9, bpp=8, frames=1, delay=None, shape=(9, 16), dtype="uint8"),
    "tga24": dict(kind="TGA", width=7, height=5, bpp=24, frames=1, delay=None, shape=(5, 7, 3), dtype="uint8"),
    "tga32": dict(kind="TGA", width=5, height=3, bpp=32, frames=1, delay=None, shape=(3, 5, 4), dtype="uint8"),
    "tga16": dict(kind="TGA", width=6, height=4, bpp=15, frames=1, delay=None, shape=(4, 6), dtype="uint16"),
    "flc": dict(kind="FLC", width=10, height=7, bpp=8, frames=4, delay=0.005, shape=(7, 10), dtype="uint8"),
    "fli64": dict(kind="FLI", width=10, height=7, bpp=8, frames=4, delay=0.1, shape=(7, 10), dtype="uint8"),
    "anm": dict(kind="ANM", width=8, height=6, bpp=8, frames=3, delay=0.1, shape=(6, 8), dtype="uint8"),
    "anm-15fps": dict(kind="ANM", width=8, height=6, bpp=8, frames=3, delay=1 / 15, shape=(6, 8), dtype="uint8"),
}


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_fields(files, name):
    picture = pomaro.open(files[name][0])
    want = EXPECTED[name]
    got = dict(kind=picture.kind, width=picture.width, height=picture.height, bpp=picture.bpp,
               frames=picture.frames, delay=picture.delay, shape=picture.pixels.shape,
               dtype=str(picture.pixels.dtype))
    assert got == pytest.approx(want)
    assert len(picture) == want["frames"]
    if want["bpp"] == 8:
        assert picture.palette.shape == (256, 3) and picture.palette.dtype == np.uint8
    else:
        assert picture.palette is None


def test_palettes_as_shown(files):
    # COLOR_64 levels are stored as 0..63 and shown as 0..255; frame 3 changes entries 0 and 1.
    picture = pomaro.open(files["fli64"][0])
    assert picture.stored_palette[:2].tolist() == [[0, 21, 42], [63, 10, 20]]
    assert picture.palette[:2].tolist() == [[0, 85, 170], [255, 40, 81]]
    frames = list(picture)
    assert frames[2].palette[:2].tolist() == [[255, 0, 0], [0, 255, 0]]
    assert frames[0].palette[:2].tolist() == [[0, 85, 170], [255, 40, 81]]
    # rgba() draws through the shown palette.
    first = picture.frame(0)
    rgba = picture.rgba()
    assert rgba.shape == (7, 10, 4)
    assert np.array_equal(rgba[..., :3], first.palette[first.pixels])
    assert (rgba[..., 3] == 255).all()


@pytest.mark.parametrize("name, to_rgba", [
    ("tga24", lambda p: np.dstack([p[..., 2], p[..., 1], p[..., 0], np.full(p.shape[:2], 255, np.uint8)])),
    ("tga32", lambda p: p[..., [2, 1, 0, 3]]),
    ("tga16", lambda p: np.dstack([((p >> s & 31) << 3 | (p >> s & 31) >> 2).astype(np.uint8) for s in (10, 5, 0)]
                                  + [np.full(p.shape, 255, np.uint8)])),
    ("pcx8", None),
])
def test_rgba(files, name, to_rgba):
    picture = pomaro.open(files[name][0])
    pixels = picture.pixels
    expected = to_rgba(pixels) if to_rgba else np.dstack([picture.palette[pixels], np.full(pixels.shape, 255, np.uint8)])
    assert np.array_equal(picture.rgba(), expected)


def test_delays_match_the_gif(files):
    # 1/15 s per frame: starts at 0, 7, 13 cs.
    assert [f.delay for f in pomaro.open(files["anm-15fps"][0])] == [0.07, 0.06, 0.07]


# --- tolerant mode and exact_reading --------------------------------------------------------
@pytest.mark.parametrize("name", [f[0] for f in FIXTURES if f[3]])
def test_tolerant_reading(files, name):
    path, _ = files[name]
    reading, reason = pomaro.exact_reading(path)
    assert reading in ("refuses", "black", "mirrored") and reason
    picture = pomaro.open(path, tolerant=True)
    assert picture.tolerated_reason == reason
    if reading == "refuses":
        with pytest.raises(pomaro.Error):
            pomaro.open(path)
    else:
        assert pomaro.open(path).tolerated_reason is None


@pytest.mark.parametrize("name", [f[0] for f in FIXTURES if not f[3]])
def test_exact_reading_takes(files, name):
    assert pomaro.exact_reading(files[name][0]) == ("takes", None)
    assert pomaro.open(files[name][0], tolerant=True).tolerated_reason is None


# --- warnings -------------------------------------------------------------------------------
def hostile(*parts):
    with open(os.path.join(HOSTILE, *parts), "rb") as f:
        return f.read()


@pytest.mark.parametrize("name, data, ext, tolerant", [
    ("run-past-picture", hostile("pcx", "run-past-picture.pcx"), "pcx", False),
    ("rows-end-early", hostile("fli", "brun-rows-end-early.fli"), "fli", False),
    # 20 of 32 pixels, without the palette block: only the tolerant reader takes it.
    ("no-palette-cut", pcx(8, 4, gradient(20), palette=False), "pcx", True),
])
def test_warning_reaches_python_as_the_cli_prints_it(cli, tmp_path, name, data, ext, tolerant):
    path = tmp_path / f"{name}.{ext}"
    path.write_bytes(data)
    result = run_cli(cli, "dump", str(path), *(["--tolerant"] if tolerant else []))
    assert result.returncode == 0, result.stderr
    said = [line.split(": warning: ", 1)[1] for line in result.stderr.decode().splitlines() if ": warning: " in line]
    assert len(said) == 1, result.stderr
    picture = pomaro.open(str(path), tolerant=tolerant)
    assert picture.warning == said[0]
    assert picture.frame(0).warning == said[0]


# --- refusals -------------------------------------------------------------------------------
def refusal_cases(tmp):
    folder = tmp / "a-folder.pcx"
    folder.mkdir()
    (tmp / "notes.txt").write_bytes(b"hello")
    (tmp / "empty.pcx").write_bytes(b"")
    return [
        # (call, class, also a Python built-in it is)
        (lambda: pomaro.open(tmp / "missing.pcx"), pomaro.NotFound, FileNotFoundError),
        (lambda: pomaro.open(folder), pomaro.CannotOpen, OSError),
        (lambda: pomaro.open(tmp / "notes.txt"), pomaro.UnknownType, ValueError),
        (lambda: pomaro.from_bytes(b"12345", "gif"), pomaro.UnknownType, ValueError),
        (lambda: pomaro.open(tmp / "empty.pcx"), pomaro.Truncated, pomaro.Damaged),
        (lambda: pomaro.open(os.path.join(HOSTILE, "pcx", "tiny-claims-huge.pcx")), pomaro.TooLarge, pomaro.Error),
        (lambda: pomaro.open(os.path.join(HOSTILE, "anm", "negative-size.anm")), pomaro.Malformed, pomaro.Damaged),
        (lambda: pomaro.from_bytes(w_pcx_version(2), "PCX"), pomaro.Unsupported, pomaro.Error),
        (lambda: pomaro.open(os.path.join(HOSTILE, "anm", "illegal-record.anm")).frame(1), pomaro.Malformed, pomaro.Damaged),
        (lambda: pomaro.write_gif(os.path.join(HOSTILE, "valid", "rle24.tga"), tmp / "x.gif"), pomaro.Unsupported, pomaro.Error),
    ]


def w_pcx_version(version):
    from conftest import pcx
    return pcx(4, 4, bytes(16), version=version)


def test_each_refusal_is_its_exception(tmp_path):
    for call, cls, also in refusal_cases(tmp_path):
        with pytest.raises(cls) as caught:
            call()
        assert isinstance(caught.value, pomaro.Error) and isinstance(caught.value, also)
        assert caught.value.reason and caught.value.reason in str(caught.value)


@pytest.mark.skipif(hasattr(os, "geteuid") and os.geteuid() == 0, reason="root reads every file")
def test_permission_denied(files, tmp_path):
    path = tmp_path / "locked.pcx"
    path.write_bytes(open(files["pcx8"][0], "rb").read())
    path.chmod(0)
    with pytest.raises(pomaro.PermissionDenied):
        pomaro.open(path)


def test_frame_index_out_of_range(files):
    picture = pomaro.open(files["anm"][0])
    with pytest.raises(IndexError):
        picture.frame(3)
    assert picture.frame(-1).index == 2


# --- arrays: shared, read-only, outliving their picture -------------------------------------
@pytest.mark.parametrize("name", ["pcx8", "tga16", "tga24", "flc"])
def test_pixels_share_the_library_buffer(files, name):
    picture = pomaro.open(files[name][0])
    a, b = picture.pixels, picture.pixels
    assert np.shares_memory(a, b), "pixels was copied"
    assert not a.flags.writeable
    with pytest.raises(ValueError):
        a[0, 0] = 1


@pytest.mark.parametrize("name", ["flc", "anm", "fli64"])
def test_frames_outlive_their_picture_and_later_frames(cli, files, name):
    path, _ = files[name]
    kept = list(pomaro.open(path))  # every frame kept while the next decodes
    picture = pomaro.open(path)
    first = picture.pixels
    del picture
    gc.collect()
    pomaro.open(path)  # reuses freed memory, were the array not holding its own
    assert first.tobytes() == dump(cli, path, 1, False)[:first.nbytes]
    for n, frame in enumerate(kept):
        assert frame.index == n
        assert frame.pixels.tobytes() == dump(cli, path, n + 1, False)[:frame.pixels.nbytes]


def test_interleaved_animations_keep_their_own_state(files):
    # The readers' per-format state is one at a time: two animations read in turns must each
    # still give their own frames.
    paths = [files["anm"][0], files["anm-15fps"][0], files["flc"][0], files["fli64"][0]]
    alone = [[f.pixels.tobytes() for f in pomaro.open(p)] for p in paths]
    pictures = [iter(pomaro.open(p)) for p in paths]
    turns = [[] for _ in paths]
    for _ in range(4):
        for i, it in enumerate(pictures):
            frame = next(it, None)
            if frame is not None:
                turns[i].append(frame.pixels.tobytes())
    assert turns == alone


def test_threads_read_separate_pictures(files):
    names = ["pcx8", "tga24", "flc", "anm", "fli64", "tga16"]
    expected = {n: [f.pixels.tobytes() for f in pomaro.open(files[n][0])] for n in names}
    errors = []

    def reader(name):
        try:
            for _ in range(200):
                got = [f.pixels.tobytes() for f in pomaro.open(files[name][0])]
                if got != expected[name]:
                    errors.append(f"{name}: other frames in a thread")
                    return
        except Exception as error:  # reported below, not lost in the thread
            errors.append(f"{name}: {error!r}")

    threads = [threading.Thread(target=reader, args=(n,)) for n in names]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


# --- no leak, no crash ----------------------------------------------------------------------
def resident_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    pytest.skip("no /proc/self/status")


@pytest.mark.skipif(os.environ.get("POMARO_SANITIZED") == "1",
                    reason="AddressSanitizer keeps freed memory in quarantine: the default build measures this")
def test_ten_thousand_opens_keep_memory_flat(files):
    damaged = os.path.join(HOSTILE, "anm", "illegal-record.anm")
    valid = files["flc"][0]

    def round_of(n):
        for _ in range(n):
            with pytest.raises(pomaro.Malformed):
                pomaro.open(damaged).frame(1)
            picture = pomaro.open(valid)
            picture.pixels.sum()
            for frame in picture:
                frame.pixels
    round_of(1000)  # allocator and interpreter caches settle
    gc.collect()
    before = resident_kib()
    round_of(10000)
    gc.collect()
    grown = resident_kib() - before
    # A leak of even the smallest buffer (70 pixels) per open would be 10000 * 70 bytes.
    assert grown < 512, f"resident memory grew by {grown} KiB over 10000 opens"


def hostile_files():
    return sorted(os.path.join(root, f) for root, _, names in os.walk(HOSTILE) for f in names if not f.endswith(".py"))


def read_all(open_picture):
    try:
        picture = open_picture()
    except pomaro.Error:
        return
    assert picture.pixels.shape[:2] == (picture.height, picture.width)
    try:
        for frame in picture:
            assert frame.pixels.nbytes == picture.width * picture.height * ((picture.bpp + 7) // 8)
        if picture.bpp != 8 or picture.palette is not None:
            assert picture.rgba().shape == (picture.height, picture.width, 4)
    except pomaro.Error:
        pass


@pytest.mark.parametrize("tolerant", [False, True])
def test_hostile_files_never_crash(tolerant):
    files = hostile_files()
    assert files, "the hostile files are missing"
    for path in files:
        read_all(lambda: pomaro.open(path, tolerant=tolerant))


def test_mutated_pictures_never_crash():
    rng = random.Random(22)
    seeds = [(data, ext) for _, data, ext, _ in FIXTURES]
    for _ in range(3000):
        data, kind = rng.choice(seeds)
        data = bytearray(data)
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(len(data))
            data[at] = rng.choice([0, 0xFF, 0x80, 0x7F, rng.randrange(256)])
        if rng.random() < 0.3:
            data = data[:rng.randrange(len(data))]
        read_all(lambda: pomaro.from_bytes(bytes(data), kind, tolerant=rng.random() < 0.5))


# --- GIF ------------------------------------------------------------------------------------
@pytest.mark.parametrize("name, scale", [("flc", 1), ("fli64", 3), ("anm", 1), ("anm-15fps", 2), ("flc-unfinished", 1)])
def test_write_gif_equals_cli_render(cli, files, tmp_path, name, scale):
    path, _ = files[name]
    cli_gif, path_gif, picture_gif = tmp_path / "cli.gif", tmp_path / "path.gif", tmp_path / "picture.gif"
    result = run_cli(cli, "render", path, str(cli_gif), "--scale", str(scale))
    assert result.returncode == 0, result.stderr
    pomaro.write_gif(path, path_gif, scale=scale)
    with open(path, "rb") as f:
        pomaro.write_gif(pomaro.from_bytes(f.read(), os.path.splitext(path)[1][1:], tolerant=True), picture_gif, scale=scale)
    assert path_gif.read_bytes() == cli_gif.read_bytes()
    assert picture_gif.read_bytes() == cli_gif.read_bytes()


@pytest.mark.parametrize("path", corpus_files("fli", "flc", "anm")[:8] or ["<no corpus>"])
def test_corpus_write_gif_equals_cli_render(cli, tmp_path, path):
    if not os.path.isdir(CORPUS):
        pytest.skip("no ../shared/corpus")
    result = run_cli(cli, "render", path, str(tmp_path / "cli.gif"))
    try:
        pomaro.write_gif(path, tmp_path / "module.gif")
    except pomaro.Error:
        assert result.returncode != 0
        return
    assert result.returncode == 0
    assert (tmp_path / "module.gif").read_bytes() == (tmp_path / "cli.gif").read_bytes()


@pytest.mark.parametrize("name", ["anm/no-stop-code.anm", "anm/run-past-picture.anm", "fli/brun-rows-end-early.fli"])
def test_write_gif_warns_as_cli_render(cli, tmp_path, name):
    path = os.path.join(HOSTILE, name)
    result = run_cli(cli, "render", path, str(tmp_path / "cli.gif"))
    assert result.returncode == 0, result.stderr
    stderr = result.stderr.decode()
    told = [line.split(": warning: ", 1)[1] for line in stderr.splitlines() if ": warning: " in line]
    assert len(told) == 1, stderr
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        pomaro.write_gif(path, tmp_path / "module.gif")
    said = [str(w.message).split(": warning: ", 1)[1] for w in caught if ": warning: " in str(w.message)]
    assert said == told
    assert (tmp_path / "module.gif").read_bytes() == (tmp_path / "cli.gif").read_bytes()


def test_write_gif_never_replaces_its_animation(files, tmp_path):
    path = tmp_path / "a.flc"
    path.write_bytes(open(files["flc"][0], "rb").read())
    with pytest.raises(pomaro.CannotWrite):
        pomaro.write_gif(path, path)
    assert pomaro.open(path).frames == 4


def test_threads_sharing_one_picture(files):
    # Each call takes its frame in one step, so a picture moved by one thread never hands
    # another a frame half decoded.
    path = files["flc"][0]
    expected = [f.pixels.tobytes() for f in pomaro.open(path)]
    shared = pomaro.open(path)
    errors = []

    def reader(offset):
        try:
            for i in range(300):
                n = (i + offset) % len(expected)
                if shared.frame(n).pixels.tobytes() != expected[n]:
                    errors.append(f"frame {n} differs")
                    return
                shared.rgba()
                shared.palette
        except Exception as error:
            errors.append(repr(error))

    threads = [threading.Thread(target=reader, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


# --- names that are not UTF-8, outputs that are someone's file --------------------------------
@pytest.mark.parametrize("make_name", [lambda folder: os.path.join(folder, os.fsdecode(b"bad\xff.pcx")),
                                       lambda folder: os.path.join(os.fsencode(folder), b"bad\xff.pcx")])
@pytest.mark.parametrize("content, error", [(None, pomaro.NotFound), (b"\x0a\x05\x01", pomaro.Damaged)])
def test_a_name_that_is_not_utf8_is_told_as_the_file_system_gives_it(tmp_path, make_name, content, error):
    name = make_name(str(tmp_path))
    if content is not None:
        with open(name, "wb") as f:
            f.write(content)
    with pytest.raises(error) as raised:
        pomaro.open(name)
    assert os.fsencode(str(raised.value)).startswith(os.fsencode(name))


@pytest.mark.parametrize("existing, replaced", [
    (b"\x89PNG\r\n\x1a\n" + bytes(20), False), (b"not a picture\n", False), (bytes([10, 5, 1, 8]) + bytes(124), False),
    (b"GIF89a" + bytes(20), True)])
def test_write_gif_replaces_only_a_gif(files, tmp_path, existing, replaced):
    out = tmp_path / "out.gif"
    out.write_bytes(existing)
    if replaced:
        pomaro.write_gif(files["flc"][0], out)
        assert out.read_bytes()[:6] == b"GIF89a" and out.read_bytes() != existing
    else:
        with pytest.raises(pomaro.CannotWrite, match="exists and is not a GIF; not replaced"):
            pomaro.write_gif(files["flc"][0], out)
        assert out.read_bytes() == existing


def test_a_name_with_a_nul_byte_is_refused_not_cut_short(files):
    # Cut at the NUL, the name would be another file's: this one's.
    path = files["pcx8"][0]
    with pytest.raises(ValueError):
        pomaro.open(path + "\0.pcx")


@pytest.mark.parametrize("scale", [0, 17, -1])
def test_write_gif_takes_a_scale_from_1_to_16(files, tmp_path, scale):
    with pytest.raises(ValueError, match="scale is 1 to 16"):
        pomaro.write_gif(files["flc"][0], tmp_path / "out.gif", scale=scale)
    assert not (tmp_path / "out.gif").exists()
