"""The Pillow plugin: Image.open on ANM and FLC animations gives their frames, palettes and
durations, and Pillow's own tools work on them."""
import io

import numpy as np
import pytest

import pomaro

Image = pytest.importorskip("PIL.Image", reason="no Pillow")
import pomaro.pillow  # noqa: E402,F401  registers the plugin


@pytest.mark.parametrize("name, format_name", [("anm", "ANM"), ("anm-15fps", "ANM"), ("flc", "POMARO"), ("fli64", "POMARO")])
def test_animation_frames_palettes_durations(files, name, format_name):
    path, _ = files[name]
    frames = list(pomaro.open(path))
    with Image.open(path) as im:
        assert im.format == format_name
        assert (im.n_frames, im.is_animated, im.size, im.mode) == (len(frames), True, (frames[0].pixels.shape[1], frames[0].pixels.shape[0]), "P")
        for n, frame in enumerate(frames):
            im.seek(n)
            assert im.tell() == n
            assert np.array_equal(np.asarray(im), frame.pixels)
            assert im.getpalette()[:768] == frame.palette.flatten().tolist()
            assert im.info["duration"] == round(frame.delay * 1000)
        with pytest.raises(EOFError):
            im.seek(len(frames))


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


@pytest.mark.parametrize("name, mode", [("pcx8", "P"), ("tga24", "RGB"), ("tga32", "RGBA"), ("tga16", "RGB"), ("tga-grey", "P")])
def test_stills_as_pomaro_shows_them(files, name, mode):
    path, _ = files[name]
    picture = pomaro.open(path, tolerant=True)
    with Image.open(path) as im:
        assert (im.format, im.mode, im.n_frames) == ("POMARO", mode, 1)
        rgba = np.asarray(im.convert("RGBA"))
        assert np.array_equal(rgba, picture.rgba())


def test_a_file_pomaro_refuses_goes_on_to_pillow(tmp_path):
    # A PNG named .tga: not Pomaro's, so Pillow's PNG reader takes it.
    path = tmp_path / "not-really.tga"
    Image.new("RGB", (3, 2), (1, 2, 3)).save(path, format="PNG")
    with Image.open(path) as im:
        assert im.format == "PNG"
