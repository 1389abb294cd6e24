"""The Pillow plugin: PCX, TGA and FLI/FLC open as Pillow's own readers present them (format, class,
mode, palette, info, frames, errors) with Pomaro's pixels, and ANM opens as a format of its own."""
import io
import struct
import numpy as np
import pytest

import pomaro
from conftest import gradient, pcx, tga, w

Image = pytest.importorskip("PIL.Image", reason="no Pillow")
from PIL import FliImagePlugin, ImageFile, ImageSequence, PcxImagePlugin, TgaImagePlugin  # noqa: E402

import pomaro.pillow  # noqa: E402,F401  registers the plugin


def pomaro_frames(path):
    return list(pomaro.open(path, tolerant=True))


@pytest.mark.parametrize("name, format_name, cls", [
    ("anm", "ANM", pomaro.pillow.AnmImageFile), ("anm-15fps", "ANM", pomaro.pillow.AnmImageFile),
    ("flc", "FLI", FliImagePlugin.FliImageFile), ("fli64", "FLI", FliImagePlugin.FliImageFile)])
def test_animation_frames_palettes_durations(files, name, format_name, cls):
    path, _ = files[name]
    picture = pomaro.open(path)
    frames = list(picture)
    with Image.open(path) as im:
        assert isinstance(im, cls) and im.format == format_name
        assert (im.n_frames, im.is_animated, im.size, im.mode) == (len(frames), True, (picture.width, picture.height), "P")
        # Milliseconds as the header gives them, not rounded to the centiseconds of a GIF.
        assert im.info["duration"] == int(picture.delay * 1000 + 1e-9)
        assert im.info["loop"] == 0
        for n, frame in enumerate(frames):
            im.seek(n)
            assert im.tell() == n
            assert np.array_equal(np.asarray(im), frame.pixels)
            assert im.getpalette() == frame.palette.flatten().tolist()
        with pytest.raises(EOFError):
            im.seek(len(frames))
    assert Image.MIME.get("ANM") == pomaro.pillow.ANM_MIME


def test_fli_durations_are_whole_milliseconds_of_the_header():
    data = bytearray(w.flic_header(4, 2, 1, magic=0xAF12) + w.chunk(0xF1FA, [w.brun(4, 2)]))
    struct.pack_into("<I", data, 16, 171)
    with Image.open(io.BytesIO(bytes(data))) as im:
        assert im.info["duration"] == 171


def test_an_animation_cut_after_its_first_frame_has_one_frame(files):
    path, _ = files["flc"]
    data = open(path, "rb").read()
    first_frame_end = 128 + struct.unpack_from("<I", data, 128)[0]
    with Image.open(io.BytesIO(data[:first_frame_end])) as im:
        assert im.n_frames == 1 and not im.is_animated
        assert len([f.copy() for f in ImageSequence.Iterator(im)]) == 1
        with pytest.raises(EOFError):
            im.seek(1)


def test_seek_after_close_raises_and_the_context_manager_closes(files):
    path, _ = files["flc"]
    im = Image.open(path)
    im.seek(1)
    im.close()
    with pytest.raises(ValueError):
        im.seek(0)
    with Image.open(path) as im:
        im.load()
    assert im.fp is None


def test_bytes_without_a_name(files):
    with open(files["anm"][0], "rb") as f:
        data = f.read()
    with Image.open(io.BytesIO(data)) as im:
        assert (im.format, im.n_frames) == ("ANM", 3)


@pytest.mark.parametrize("name", ["anm", "flc"])
def test_pillow_tools_work_on_them(files, tmp_path, name):
    path, _ = files[name]
    out = tmp_path / "out.gif"
    with Image.open(path) as im:
        im.save(out, save_all=True)
        expected = []
        for n in range(im.n_frames):
            im.seek(n)
            expected.append(np.asarray(im.convert("RGB")))
        im.seek(0)
        im.thumbnail((4, 4))
        assert max(im.size) <= 4
    with Image.open(out) as gif:
        assert gif.n_frames == len(expected)
        for n, want in enumerate(expected):
            gif.seek(n)
            assert np.array_equal(np.asarray(gif.convert("RGB")), want), f"frame {n + 1}"


# name, Pillow's format, class, mode
STILLS = [
    ("pcx8", "PCX", PcxImagePlugin.PcxImageFile, "P"),
    ("pcx24", "PCX", PcxImagePlugin.PcxImageFile, "RGB"),
    ("tga24", "TGA", TgaImagePlugin.TgaImageFile, "RGB"),
    ("tga32", "TGA", TgaImagePlugin.TgaImageFile, "RGBA"),
    ("tga16", "TGA", TgaImagePlugin.TgaImageFile, "RGB"),
    ("tga-mapped", "TGA", TgaImagePlugin.TgaImageFile, "P"),
    ("tga-right-to-left", "TGA", TgaImagePlugin.TgaImageFile, "RGB"),
]


@pytest.mark.parametrize("name, format_name, cls, mode", STILLS)
def test_stills_as_pillow_presents_them_with_pomaros_pixels(files, name, format_name, cls, mode):
    path, _ = files[name]
    picture = pomaro.open(path, tolerant=True)
    with Image.open(path) as im:
        assert isinstance(im, cls) and (im.format, im.mode) == (format_name, mode)
        assert im.get_format_mimetype() == Image.MIME[format_name]
        assert im.tile[0][0] == "pomaro"
        assert np.array_equal(np.asarray(im.convert("RGBA")), picture.rgba())


@pytest.mark.parametrize("data, mode, entries", [
    (pcx(8, 4, gradient(32), palette=False), "L", None),  # 8 bits, no palette: grey as stored
    (w.pcx_header(16, 2, bytes_per_line=2, bpp=1) + w.pcx_body(bytes([0x0F, 0xF0, 0xAA, 0x55])), "1", None),
    (tga(4, 4, 8, image_type=3), "L", None),
    (tga(3, 2, 16, image_type=3, body=bytes([10, 0, 200, 255, 30, 128, 40, 255, 50, 0, 60, 7])), "LA", None),
    (w.tga_header(2, 1, depth=8, image_type=1, cmap_type=1, cmap_len=1, cmap_depth=24) + b"\x01\x02\x03" + b"\x00\x00", "P", 1),
])
def test_pillows_modes_and_palette_lengths(tmp_path, data, mode, entries):
    kind = "pcx" if data[0] == 10 else "tga"
    path = tmp_path / f"picture.{kind}"
    path.write_bytes(data)
    with Image.open(path) as im:
        assert im.mode == mode
        if entries:
            assert len(im.getpalette()) == 3 * entries
        ours = np.asarray(im)
    frame = pomaro.open(path, tolerant=True).frame(0)
    if mode == "1":
        assert np.array_equal(ours, frame.pixels != 0)
    elif mode == "LA":
        assert np.array_equal(ours, frame.pixels[:, :, [0, 3]])
    else:
        assert np.array_equal(ours, frame.pixels)


def test_tga_info_keeps_id_compression_and_orientation_through_a_save(tmp_path):
    body = bytes([0x83, 1, 2, 3]) + bytes([0x01, 4, 5, 6, 7, 8, 9]) + bytes([0x81, 9, 9, 9])
    data = w.tga_header(4, 2, depth=24, image_type=10, descriptor=0, id_len=3) + b"abc" + body
    path = tmp_path / "rle.tga"
    path.write_bytes(data)
    with Image.open(path) as im:
        assert im.info == {"id_section": b"abc", "compression": "tga_rle", "orientation": -1}
        im.save(tmp_path / "again.tga")
    with Image.open(tmp_path / "again.tga") as again:
        assert (again.info["id_section"], again.info["compression"], again.info["orientation"]) == (b"abc", "tga_rle", -1)


def cga_pcx():
    header = bytearray(w.pcx_header(8, 2, bytes_per_line=2, bpp=2))
    return bytes(header) + w.pcx_body(bytes([0x1B, 0xE4, 0xFF, 0x00]))


def ega_pcx():
    header = bytearray(w.pcx_header(8, 2, bytes_per_line=1, bpp=1, planes=4, version=2))
    header[16:64] = gradient(48, 17, 5)
    return bytes(header) + w.pcx_body(bytes([0x81, 0x42, 0x24, 0x18, 0xFF, 0x0F, 0xF0, 0x3C]))


def tga_15bit_map():
    colour_map = b"".join(struct.pack("<H", (i * 2) << 10 | i << 5 | (31 - i)) for i in range(16))
    return (w.tga_header(4, 2, depth=8, image_type=1, cmap_type=1, cmap_len=16, cmap_depth=15)
            + colour_map + bytes([0, 3, 7, 15, 1, 2, 4, 8]))


@pytest.mark.parametrize("data, kind, entries", [(cga_pcx(), "pcx", 4), (ega_pcx(), "pcx", 16), (tga_15bit_map(), "tga", 16)])
def test_what_pillow_misreads_has_pomaros_pixels_and_colours(tmp_path, data, kind, entries):
    path = tmp_path / f"picture.{kind}"
    path.write_bytes(data)
    picture = pomaro.open(path, tolerant=True)
    with Image.open(path) as im:
        assert im.mode == "P" and len(im.getpalette()) == 3 * entries
        assert np.array_equal(np.asarray(im.convert("RGBA")), picture.rgba())


def test_a_file_pomaro_does_not_decode_is_read_by_pillows_reader(tmp_path):
    # A 1-bit grey TGA: Pillow reads it, Pomaro hands its bytes over undecoded.
    path = tmp_path / "one-bit.tga"
    path.write_bytes(tga(8, 1, 1, image_type=3, body=b"\xA5"))
    with pytest.raises(pomaro.Unsupported):
        pomaro.open(path, tolerant=True).rgba()
    with Image.open(path) as im:
        ours = im.convert("L").tobytes()
    with TgaImagePlugin.TgaImageFile(str(path)) as pillows:
        assert ours == pillows.convert("L").tobytes()


def test_a_png_named_tga_is_read_as_png(tmp_path):
    path = tmp_path / "not-really.tga"
    Image.new("RGB", (3, 2), (1, 2, 3)).save(path, format="PNG")
    with Image.open(path) as im:
        assert im.format == "PNG"


def test_what_is_not_the_format_is_a_syntax_error(tmp_path):
    path = tmp_path / "x.png"
    Image.new("RGB", (3, 2)).save(path)
    for cls in (pomaro.pillow.PcxImageFile, pomaro.pillow.FliImageFile, pomaro.pillow.AnmImageFile):
        with pytest.raises(SyntaxError):
            cls(str(path))


# A body cut short and one whose runs reach past the picture, as Pillow's own damaged PCX files.
DAMAGED = [
    (pcx(16, 9, gradient(144, 53))[:128 + 60], "image file is truncated"),
    (w.pcx_header(4, 2) + bytes([0xC9, 7, 1, 2, 3]) + w.PALETTE, "image buffer overrun"),
]


@pytest.mark.parametrize("data, words", DAMAGED)
def test_a_damaged_picture_raises_as_pillow_unless_truncated_images_are_loaded(tmp_path, data, words):
    path = tmp_path / "damaged.pcx"
    path.write_bytes(data)
    with Image.open(path) as im:
        with pytest.raises(OSError, match=words):
            im.load()
    ImageFile.LOAD_TRUNCATED_IMAGES = True
    try:
        with Image.open(path) as im, pytest.warns(UserWarning, match=words):
            im.load()
        assert np.array_equal(np.asarray(im), pomaro.open(path, tolerant=True).pixels)
    finally:
        ImageFile.LOAD_TRUNCATED_IMAGES = False


class CountingFile(io.BytesIO):
    def __init__(self, data):
        super().__init__(data)
        self.bytes_read = 0

    def read(self, n=-1):
        out = super().read(n)
        self.bytes_read += len(out)
        return out


def many_frames(n=200):
    return w.flic_header(64, 48, n) + b"".join(w.chunk(0xF1FA, [w.brun(64, 48, i % 256)]) for i in range(n))


@pytest.mark.parametrize("data", [
    pcx(200, 100, gradient(20000, 7)),
    tga(200, 100, 24),
    many_frames(),
], ids=["pcx", "tga", "flc"])
def test_opening_reads_the_header_and_loading_the_file(data):
    f = CountingFile(data)
    with Image.open(f) as im:
        # The header (a PCX's closing palette too), and what other formats' headers take.
        assert f.bytes_read < 2048 < len(data)
        im.load()
        assert f.bytes_read >= len(data)


def test_opening_another_format_reads_what_pillow_reads(tmp_path):
    path = tmp_path / "big.png"
    Image.new("RGB", (600, 600)).save(path)
    f = CountingFile(path.read_bytes())
    with Image.open(f) as im:
        assert im.format == "PNG"
    assert f.bytes_read < 4096


def test_a_flic_of_more_than_8_bits_is_pillows_own(tmp_path):
    data = w.flic_header(4, 2, 1, depth=16) + w.chunk(0xF1FA, [w.brun(4, 2)])
    with Image.open(io.BytesIO(data)) as im:
        assert type(im) is FliImagePlugin.FliImageFile


@pytest.mark.parametrize("name", ["pcx8", "pcx24", "tga-rle24", "tga-mapped", "flc", "fli64", "anm"])
def test_every_cut_of_a_file_opens_loads_or_fails_as_pillow_fails(files, name):
    data = open(files[name][0], "rb").read()
    for end in range(len(data)):
        try:
            with Image.open(io.BytesIO(data[:end])) as im:
                for frame in ImageSequence.Iterator(im):
                    frame.load()
        except (OSError, SyntaxError):  # Image.open's UnidentifiedImageError is an OSError
            pass
