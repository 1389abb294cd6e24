"""Pillow plugin: after `import pomaro.pillow`, Image.open reads PCX, TGA and FLI/FLC files through
Pomaro and presents them as Pillow's own readers do (format names, classes, modes, palettes,
`info`, frames and errors), and reads Deluxe Paint ANM animations as the format "ANM".

Opening reads the header only; `load()` (or a seek) reads the whole file once and Pomaro decodes
it through the decoder "pomaro". A file Pomaro does not read is read by Pillow's own reader."""
import struct
import warnings

from PIL import FliImagePlugin, Image, ImageFile, ImagePalette, PcxImagePlugin, TgaImagePlugin

from . import Error, Truncated, from_bytes
from ._pomaro import probe

ANM_MIME = "video/x-anm"


class _Refused(OSError):
    """Pomaro does not read the file: Pillow's own reader answers."""


def _damage(frame):
    """Pillow's error for a frame Pomaro read only in part, or a warning where Pillow keeps such
    pictures (ImageFile.LOAD_TRUNCATED_IMAGES)."""
    if not frame.warning:
        return
    words = "image buffer overrun" if frame.warning_kind == "clipped" else "image file is truncated"
    if not ImageFile.LOAD_TRUNCATED_IMAGES:
        raise OSError(f"{words}: {frame.warning}")
    warnings.warn(f"{words}: {frame.warning}", UserWarning, stacklevel=4)


class _Reading:
    """What one open image has read: the file's bytes as a Pomaro picture, made on first use,
    and the frame last handed to the decoder."""

    def __init__(self, kind, fp):
        self.kind = kind
        self.fp = fp
        self.picture = None
        self.frame = None
        self.palette = None

    def open(self, fd=None):
        if self.picture is None:
            fd = fd or self.fp
            fd.seek(0)
            try:
                self.picture = from_bytes(fd.read(), self.kind, tolerant=True)
            except Error as error:
                raise _Refused(str(error)) from error
        return self.picture

    def take(self, n, fd=None):
        """Frame n, decoded; Truncated when the file ends before it."""
        picture = self.open(fd)
        if self.frame is None or self.frame.index != n:
            self.frame = picture.frame(n)
        return self.frame


def _raw(mode, picture, frame):
    """The frame's pixels as bytes and the Pillow raw mode that reads them into mode."""
    pixels, bpp = frame.pixels, picture.bpp
    if mode in ("P", "L") and bpp == 8:
        return pixels.tobytes(), mode
    if mode == "1" and bpp == 8:
        return pixels.tobytes(), "1;8"
    if mode == "RGB" and bpp == 24:
        return pixels.tobytes(), "BGR"
    if mode == "RGBA" and bpp == 32:
        return pixels.tobytes(), "BGRA"
    if mode == "LA" and bpp == 32:
        return pixels[:, :, [0, 3]].tobytes(), "LA"
    if mode in ("RGB", "RGBA") and bpp in (8, 15, 16, 24, 32):
        return picture.rgba().tobytes(), "RGBX" if mode == "RGB" else "RGBA"
    raise _Refused(f"a {bpp}-bit picture is not read into mode {mode} here")


class _Decoder(ImageFile.PyDecoder):
    """Fills the picture from Pomaro's reading of the file: args are the reading and the frame."""

    _pulls_fd = True

    def decode(self, buffer):
        reading, n = self.args
        frame = reading.take(n, self.fd)
        picture = reading.picture
        if (picture.width, picture.height) != (self.state.xsize, self.state.ysize):
            raise _Refused("Pomaro reads another size")
        data, rawmode = _raw(self.mode, picture, frame)
        _damage(frame)
        self.set_as_raw(data, rawmode)
        reading.palette = None if frame.palette is None else frame.palette.tobytes()
        return -1, 0


Image.register_decoder("pomaro", _Decoder)


class _PomaroLoad:
    """load() through the decoder "pomaro", the frame's palette set after it; when Pomaro does not
    read the file, Pillow's own tile (from its header reading) answers instead."""

    _pillow_tile = None
    _palette_entries = 256

    def _pomaro_tile(self, n=0):
        self.tile = [("pomaro", (0, 0) + self.size, 0, (self._reading, n))]

    def load(self):
        if not self.tile or self.tile[0][0] != "pomaro":
            return super().load()
        try:
            super().load()
        except _Refused:
            return self._when_refused()
        palette = self._shown_palette()
        if self.mode == "P" and palette is not None:
            self.palette = ImagePalette.raw("RGB", palette)
            self.palette.dirty = 1
        return Image.Image.load(self)

    def _shown_palette(self):
        palette = self._reading.palette
        return None if palette is None else palette[: 3 * self._palette_entries]

    def _when_refused(self):
        if not self._pillow_tile:
            raise OSError(f"cannot read this {self.format} file")
        self.tile = self._pillow_tile
        return ImageFile.ImageFile.load(self)


class PcxImageFile(_PomaroLoad, PcxImagePlugin.PcxImageFile):
    """PCX as Pillow presents it, decoded by Pomaro (which also reads CGA and EGA kinds)."""

    def _open(self):
        try:
            super()._open()
        except OSError:
            self._open_what_pillow_does_not()
        else:
            self._pillow_tile = self.tile
            # As many colours as a pixel's bits in all its planes tell apart ("P;4L": 4 planes).
            rawmode = self.tile[0][3][0]
            if rawmode.startswith("P;"):
                self._palette_entries = 1 << int(rawmode[2:-1])
        self._reading = _Reading("PCX", self.fp)
        self._pomaro_tile()

    def _open_what_pillow_does_not(self):
        """A kind Pillow has no mode for (a 2-bit CGA picture), or an 8-bit one too short for
        Pillow's look for a closing palette."""
        self.fp.seek(0)
        head = self.fp.read(128)
        header = probe(head, "PCX")
        bits = head[3] * head[65]
        if bits > 8 or header["width"] <= 0 or header["height"] <= 0:
            raise SyntaxError("not a PCX file Pomaro reads") from None
        self._size = (header["width"], header["height"])
        self._palette_entries = 1 << bits
        self.mode = "P"
        if bits == 8:
            # Shorter than a header and a closing palette: no palette, grey as stored.
            self.fp.seek(0, 2)
            if self.fp.tell() < 128 + 769:
                self.mode = "L"


class TgaImageFile(_PomaroLoad, TgaImagePlugin.TgaImageFile):
    """TGA as Pillow presents it, decoded by Pomaro (which also reads 15-bit colour maps)."""

    def _open(self):
        super()._open()
        self._pillow_tile = self.tile
        # Pomaro hands the rows over in the order they are shown, mirrored where the file says.
        self._pillow_flip, self._flip_horizontally = self._flip_horizontally, False
        self._reading = _Reading("TGA", self.fp)
        self._pillow_palette = self.palette is not None
        if self.mode == "P" and not self._pillow_palette:
            self.fp.seek(0)
            head = self.fp.read(18)
            self._palette_entries = (head[3] | head[4] << 8) + (head[5] | head[6] << 8)
        self._pomaro_tile()

    def _shown_palette(self):
        # Pillow's reading of the colour map where it has one; Pomaro's where it has none.
        return None if self._pillow_palette else super()._shown_palette()

    def _when_refused(self):
        self._flip_horizontally = self._pillow_flip
        return super()._when_refused()


class _Animation(_PomaroLoad):
    """Frames decoded in order by Pomaro; a frame the file ends before is past the last one."""

    _close_exclusive_fp_after_loading = False
    _kind = None

    def _start(self, head):
        header = probe(head, self._kind)
        if header["width"] <= 0 or header["height"] <= 0:
            raise SyntaxError(f"not a {self.format} animation Pomaro reads")
        self.mode = "P"
        self._size = (header["width"], header["height"])
        self._header_frames = max(header["frames"], 1)
        self._n_frames = None  # counted when asked: the frames the file really holds
        self.info["duration"] = header["tick_numerator"] * 1000 // header["tick_denominator"]
        self.info["loop"] = 0
        self._fp = self.fp
        self._reading = _Reading(self._kind, self.fp)
        self._frame = 0
        self._pomaro_tile(0)

    def _has(self, n):
        """Whether frame n is in the file, decoding the frames up to it."""
        if self._n_frames is not None:
            return n < self._n_frames
        if n >= self._header_frames:
            self._n_frames = self._header_frames
            return False
        try:
            self._reading.take(n)
        except Truncated:
            self._n_frames = n
            return False
        except Error as error:
            raise OSError(str(error)) from error
        if n == self._header_frames - 1:
            self._n_frames = self._header_frames
        return True

    @property
    def n_frames(self):
        try:
            while self._n_frames is None:
                self._has(self._counted)
                self._counted += 1
        except _PillowAnswers:
            return self.n_frames
        return self._n_frames

    _counted = 1

    @property
    def is_animated(self):
        return self._header_frames > 1 and self.n_frames > 1

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._fp.tell()  # a closed image raises here, as Pillow's do
        try:
            there = self._has(frame)
        except _PillowAnswers:
            return self.seek(frame)
        if not there:
            raise EOFError("no more frames in the file")
        self._frame = frame
        self.fp = self._fp
        self._pomaro_tile(frame)

    def tell(self):
        return self._frame


class FliImageFile(_Animation, FliImagePlugin.FliImageFile):
    """FLI/FLC as Pillow presents them, decoded by Pomaro."""

    _kind = "FLI"

    def _open(self):
        head = self.fp.read(128)
        if not (FliImagePlugin._accept(head) and head[20:22] == b"\x00\x00"):
            raise SyntaxError("not an FLI/FLC file")
        if probe(head, self._kind)["bpp"] > 8:
            # Pomaro reads a flic of 16 or 24 bits as stored, which is no Pillow mode.
            self._fp = self.fp
            self._n_frames = None
            self._become_pillows()
            return
        self._start(head)

    def _has(self, n):
        try:
            return super()._has(n)
        except _Refused:
            self._become_pillows_after_open()
            raise _PillowAnswers from None

    def _when_refused(self):
        self._become_pillows_after_open()
        return self.load()

    def _become_pillows_after_open(self):
        try:
            self._become_pillows()
        except SyntaxError as error:
            raise OSError(f"cannot read this FLI file: {error}") from error

    def _become_pillows(self):
        """Pomaro does not read the file: from here on the image is Pillow's own FLI reader's."""
        del self._n_frames
        self.__class__ = FliImagePlugin.FliImageFile
        self.fp = self._fp
        self.fp.seek(0)
        try:
            FliImagePlugin.FliImageFile._open(self)
        except (IndexError, TypeError, struct.error) as error:
            # What Image.open would have taken for not an FLI file.
            raise SyntaxError(f"not an FLI file Pillow reads: {error}") from error


class _PillowAnswers(Exception):
    """The image has become Pillow's own: the call is made again."""


class AnmImageFile(_Animation, ImageFile.ImageFile):
    """Deluxe Paint ANM animations: frames, palette changes and durations."""

    format = "ANM"
    format_description = "Deluxe Paint animation"
    _kind = "ANM"

    def _open(self):
        head = self.fp.read(256)
        if head[:4] != b"LPF " or head[16:20] != b"ANIM":
            raise SyntaxError("not an ANM file")
        self._start(head)


def _accept_anm(prefix):
    return prefix[:4] == b"LPF "


# Registered as Pillow's own plugins register, under their names: the formats keep their place
# in Pillow's order and their MIME types.
Image.register_open(PcxImageFile.format, PcxImageFile, PcxImagePlugin._accept)
Image.register_open(TgaImageFile.format, TgaImageFile)
Image.register_open(FliImageFile.format, FliImageFile, FliImagePlugin._accept)
Image.register_open(AnmImageFile.format, AnmImageFile, _accept_anm)
Image.register_extension(AnmImageFile.format, ".anm")
Image.register_mime(AnmImageFile.format, ANM_MIME)
