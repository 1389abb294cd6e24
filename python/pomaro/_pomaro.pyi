"""Type stubs of pomaro's extension: pictures and animations of PCX, TGA, FLI/FLC and ANM."""
import os
from typing import Dict, Iterator, Literal, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, bytes, os.PathLike]

class Error(Exception):
    """Base of every refusal; str() says why, .reason is the library's text."""
    reason: str

class NotFound(Error, FileNotFoundError):
    """No such file."""

class PermissionDenied(Error, PermissionError):
    """The file may not be read."""

class CannotOpen(Error, OSError):
    """The file cannot be opened as a picture: not a regular file, or another reason."""

class UnknownType(Error, ValueError):
    """The name's extension, or the kind given, is not one read here."""

class Damaged(Error, ValueError):
    """The bytes cannot be a picture of their kind."""

class Truncated(Damaged):
    """The file ends before what its header claims (a frame included)."""

class Malformed(Damaged):
    """A field or chunk that cannot be right."""

class Unsupported(Error):
    """A valid file of a kind this library does not read."""

class TooLarge(Error):
    """A picture over the library's pixel or memory limit."""

class OutOfMemory(Error, MemoryError):
    """The memory for the picture could not be had."""

class CannotWrite(Error, OSError):
    """The output cannot be written."""

class Frame:
    """One frame of a picture, with its own copy-free pixels."""
    @property
    def index(self) -> int:
        """Position in the animation, from 0."""
    @property
    def pixels(self) -> npt.NDArray[np.generic]:
        """The frame's pixels, laid out as Picture.pixels."""
    @property
    def palette(self) -> Optional[npt.NDArray[np.uint8]]:
        """(256, 3) uint8 red, green, blue as shown, or None."""
    @property
    def delay(self) -> float:
        """Seconds the frame stays, in whole centiseconds as in a GIF; 0 for a still."""
    @property
    def warning(self) -> str:
        """Why the frame is not fully decoded, or an empty string."""
    @property
    def warning_kind(self) -> Literal["", "ended-early", "clipped", "packet-cut", "no-stop-code"]:
        """How the frame was read only in part: 'ended-early', 'clipped', 'packet-cut', 'no-stop-code', or an empty string."""

class FrameIterator(Iterator[Frame]):
    """Frames in order, decoded one at a time."""
    def __iter__(self) -> "FrameIterator": ...
    def __next__(self) -> Frame: ...

class Picture:
    """A picture or animation; its pixels are the current frame."""
    @property
    def kind(self) -> Literal["PCX", "TGA", "FLI", "FLC", "ANM"]:
        """'PCX', 'TGA', 'FLI', 'FLC' or 'ANM'."""
    @property
    def width(self) -> int:
        """Pixels across."""
    @property
    def height(self) -> int:
        """Pixels down."""
    @property
    def bpp(self) -> int:
        """Bits per pixel: 8, 15, 16, 24 or 32."""
    @property
    def frames(self) -> int:
        """Frames the header counts; 1 for a still."""
    @property
    def index(self) -> int:
        """The current frame, from 0."""
    @property
    def tolerated_reason(self) -> Optional[str]:
        """Why only the tolerant reader takes the file, or None."""
    @property
    def warning(self) -> Optional[str]:
        """Why the current frame is not fully decoded, or None."""
    @property
    def delay(self) -> Optional[float]:
        """Seconds per frame as the header gives it, or None for a still."""
    @property
    def palette(self) -> Optional[npt.NDArray[np.uint8]]:
        """(256, 3) uint8 red, green, blue as the screen shows them, or None."""
    @property
    def stored_palette(self) -> Optional[npt.NDArray[np.uint8]]:
        """The palette as the file stores it (a flic's 6-bit levels kept), or None."""
    @property
    def pixels(self) -> npt.NDArray[np.generic]:
        """The current frame without a copy, read-only: (H, W) uint8 indices, (H, W)
        little-endian uint16 for 15/16-bit, (H, W, 3) blue-green-red or (H, W, 4)
        blue-green-red-alpha; another depth as (H, W, bytes per pixel) uint8."""
    def rgba(self) -> npt.NDArray[np.uint8]:
        """The current frame as shown: a new (H, W, 4) uint8 RGBA array."""
    def frame(self, n: int) -> Frame:
        """Frame n (from 0; negative from the end); the picture moves to it."""
    def __iter__(self) -> FrameIterator: ...
    def __len__(self) -> int: ...

def open(path: _Path, tolerant: bool = False) -> Picture:
    """Reads the picture at path; its kind comes from the name's last extension."""

def from_bytes(data: Union[bytes, bytearray, memoryview], kind: str, tolerant: bool = False) -> Picture:
    """Reads a picture of the given kind ('PCX', 'TGA', 'FLI', 'FLC', 'ANM') from bytes."""

def exact_reading(path: _Path) -> Tuple[Literal["takes", "refuses", "black", "mirrored"], Optional[str]]:
    """How the exact reader treats the file, and the reason a tolerant read would give or None."""

def write_gif(source: Union[_Path, Picture], out: _Path, scale: int = 1) -> None:
    """Writes every frame of an FLI/FLC/ANM (a path or a Picture), read tolerantly, as a
    looping GIF, one frame at a time: the file pomaro-cli render writes. An existing file at out
    is replaced only when it is a GIF."""

def probe(head: bytes, kind: str) -> Dict[str, int]:
    """The header's fields from a file's first bytes (up to 256): width, height, bpp, frames and the seconds per frame as tick_numerator / tick_denominator (0 / 1 for a still)."""
