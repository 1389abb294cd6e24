"""Pillow plugin: `import pomaro.pillow` and Image.open reads ANM animations (format "ANM") and
reads FLI/FLC, PCX and TGA files through Pomaro (format "POMARO"), tolerantly, as
`pomaro-cli render` does. A file Pomaro refuses still goes on to Pillow's own plugin."""
import os

from PIL import Image, ImageFile, ImagePalette

from . import Error, from_bytes

_KIND_OF_EXTENSION = {".pcx": "PCX", ".tga": "TGA", ".fli": "FLI", ".flc": "FLC", ".anm": "ANM"}


def _kind_of_prefix(prefix):
    if prefix[:4] == b"LPF " and prefix[16:20] == b"ANIM":
        return "ANM"
    if prefix[4:6] in (b"\x11\xaf", b"\x12\xaf"):
        return "FLC"
    if prefix[:1] == b"\x0a":
        return "PCX"
    return None


def _accept_anm(prefix):
    # Pillow hands over 16 bytes: the content type at 16 is checked in _open.
    return prefix[:4] == b"LPF "


def _accept_other(prefix):
    # TGA has no signature: a file is Pomaro's by its name, which _open checks.
    return True


class PomaroImageFile(ImageFile.ImageFile):
    """FLI/FLC, PCX and TGA pictures read by Pomaro; animations have frames to seek."""

    format = "POMARO"
    format_description = "Pomaro game picture (FLI/FLC, PCX, TGA)"
    _kinds = ("PCX", "TGA", "FLI", "FLC")

    def _open(self):
        name = self.filename or getattr(self.fp, "name", None)
        kind = None
        if isinstance(name, (str, bytes, os.PathLike)):
            kind = _KIND_OF_EXTENSION.get(os.path.splitext(os.fsdecode(name))[1].lower())
        data = self.fp.read()
        if kind is None:
            kind = _kind_of_prefix(data[:32])
        if kind not in self._kinds:
            raise SyntaxError("not a picture Pomaro reads here")
        try:
            self._pomaro = from_bytes(data, kind, tolerant=True)
        except Error as error:
            raise SyntaxError(str(error)) from error
        picture = self._pomaro
        self._size = (picture.width, picture.height)
        self.n_frames = picture.frames
        self.is_animated = picture.frames > 1
        if picture.bpp == 8:
            self.mode = "P" if picture.palette is not None else "L"
            self._rawmode = self.mode
        elif picture.bpp in (15, 16):
            # Widened as Pomaro shows 5-bit levels, which Pillow's own unpacker does otherwise.
            self.mode, self._rawmode = "RGB", "RGBX"
        elif picture.bpp == 24:
            self.mode, self._rawmode = "RGB", "BGR"
        elif picture.bpp == 32:
            self.mode, self._rawmode = "RGBA", "BGRA"
        else:
            raise SyntaxError(f"{picture.bpp} bits per pixel cannot be shown")
        if picture.frames > 1:
            self.info["loop"] = 0
        self._frame = None
        self._index = 0
        self._show(0)

    def _show(self, index):
        frame = self._pomaro.frame(index)
        self._frame = frame
        self._index = index
        if frame.palette is not None:
            self.palette = ImagePalette.raw("RGB", frame.palette.tobytes())
        if self._pomaro.delay is not None:
            self.info["duration"] = round(frame.delay * 1000)
        self.im = None

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._show(frame)

    def tell(self):
        return self._index

    def load(self):
        if self.im is None:
            self.im = Image.core.new(self.mode, self.size)
            if self._rawmode == "RGBX":
                self._pomaro.frame(self._index)
                data = self._pomaro.rgba().tobytes()
            else:
                data = self._frame.pixels.tobytes()
            self.frombytes(data, "raw", self._rawmode)
            if self.palette is not None:
                self.palette.dirty = 1
        return Image.Image.load(self)


class AnmImageFile(PomaroImageFile):
    """Deluxe Paint ANM animations."""

    format = "ANM"
    format_description = "Deluxe Paint animation"
    _kinds = ("ANM",)


Image.register_open(AnmImageFile.format, AnmImageFile, _accept_anm)
Image.register_extension(AnmImageFile.format, ".anm")
Image.register_open(PomaroImageFile.format, PomaroImageFile, _accept_other)
# First in line, so that files Pillow reads differently are read as Pomaro reads them.
for _format in (PomaroImageFile.format, AnmImageFile.format):
    Image.ID.remove(_format)
    Image.ID.insert(0, _format)
