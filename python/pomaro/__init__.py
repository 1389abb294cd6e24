"""Pomaro's game image library for scripts: PCX, TGA, FLI/FLC and ANM pictures as numpy arrays.

    import pomaro
    picture = pomaro.open("intro.anm")
    for frame in picture:
        print(frame.index, frame.delay, frame.pixels.shape)

`import pomaro.pillow` makes Pillow open these files too.
"""
from ._pomaro import (  # noqa: F401
    CannotOpen,
    CannotWrite,
    Damaged,
    Error,
    Frame,
    FrameIterator,
    Malformed,
    NotFound,
    OutOfMemory,
    PermissionDenied,
    Picture,
    TooLarge,
    Truncated,
    UnknownType,
    Unsupported,
    exact_reading,
    from_bytes,
    open,
    probe,
    write_gif,
)

__all__ = [
    "CannotOpen", "CannotWrite", "Damaged", "Error", "Frame", "FrameIterator", "Malformed",
    "NotFound", "OutOfMemory", "PermissionDenied", "Picture", "TooLarge", "Truncated",
    "UnknownType", "Unsupported", "exact_reading", "from_bytes", "open", "probe", "write_gif",
]
