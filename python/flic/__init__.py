"""FLIC animations (FLI and FLC files) read and written through libflic, with ctypes.

    import flic
    anim = flic.open("anim.flc")           # a file name, or the file's bytes
    indices, palette = anim.page(0)         # width x height bytes, 768 bytes of RGB
    anim.image(4).save("page5.png")         # a PIL image in mode P (needs Pillow)
    flic.write("copy.flc", [anim.image(n) for n in range(anim.pages)], delay_ms=100)

Pages are numbered from 0. Every page carries its own 256 colours. Failures raise flic.Error,
whose message and code are libflic's.

libflic is looked for in this order: the file FLIC_LIBRARY names, beside this package, in the lib
folder of the tree this package is installed in (or in the build/ folder of the source tree it
comes from), then wherever the system's loader finds libflic.so.1.
"""

import ctypes
import ctypes.util
import os
from pathlib import Path

__all__ = ["Error", "Animation", "open", "write", "PALETTE_BYTES", "FLI", "FLC"]

PALETTE_BYTES = 768
FLI = 0xAF11
FLC = 0xAF12

_NOT_SUPPORTED = -10


class Error(Exception):
    """A libflic failure: `code` is the flic_result, str() its message."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


class _Info(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint32) for name in (
        "width", "height", "pages", "type", "depth", "speed", "ticks_per_second", "file_size",
        "has_stamp")]


class _Damage(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_uint32), ("frame", ctypes.c_uint32),
                ("offset", ctypes.c_uint64), ("chunk_type", ctypes.c_uint32),
                ("chunk", ctypes.c_uint32), ("count", ctypes.c_uint32),
                ("row", ctypes.c_uint32), ("code", ctypes.c_int32)]


class _WriteOptions(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint32) for name in ("type", "width", "height", "speed", "stamp")]


def _candidates():
    named = os.environ.get("FLIC_LIBRARY")
    if named:
        yield Path(named)
        return
    here = Path(__file__).resolve().parent
    names = ("libflic.so.1", "libflic.so")
    folders = [here]
    try:  # an installed package: the install wrote where its library went
        from flic._installed import LIBRARY_DIR

        folders.append(here / LIBRARY_DIR)
    except ImportError:  # a source tree: <source>/python/flic -> <source>/build
        folders.append(here.parent.parent / "build")
    for folder in folders:
        for name in names:
            yield folder / name
    found = ctypes.util.find_library("flic")
    if found:
        yield Path(found)


def _load():
    tried = []
    for path in _candidates():
        if path.is_absolute() and not path.exists():
            tried.append(str(path))
            continue
        try:
            return ctypes.CDLL(str(path))
        except OSError as error:
            tried.append(f"{path} ({error})")
    raise ImportError("libflic not found; tried: " + ", ".join(tried)
                      + "; set FLIC_LIBRARY to the library's path")


_lib = _load()
_P = ctypes.c_void_p
_U8P = ctypes.POINTER(ctypes.c_uint8)
_SIZE = ctypes.c_size_t
_U32 = ctypes.c_uint32
_U32P = ctypes.POINTER(ctypes.c_uint32)
_WRITE_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint64,
                                   ctypes.c_void_p, ctypes.c_size_t)

for _name, _args in {
    "flic_open_file": [ctypes.c_char_p, ctypes.POINTER(_P)],
    "flic_open_memory": [ctypes.c_void_p, _SIZE, ctypes.POINTER(_P)],
    "flic_close": [_P],
    "flic_get_info": [_P, ctypes.POINTER(_Info)],
    "flic_page_delay_us": [_P, _U32, _U32P],
    "flic_page_delay_ms": [_P, _U32, _U32P],
    "flic_read_page": [_P, _U32, _U8P, _SIZE, _SIZE, _U8P],
    "flic_read_page_rgb": [_P, _U32, ctypes.c_int, _U8P, _SIZE, _SIZE],
    "flic_stamp_size": [_P, _U32P, _U32P],
    "flic_read_stamp": [_P, _U8P, _SIZE, _SIZE, _U8P],
    "flic_check": [_P, ctypes.POINTER(_Damage), _SIZE, ctypes.POINTER(_SIZE), _U32P],
    "flic_writer_open_file": [ctypes.c_char_p, ctypes.POINTER(_WriteOptions), ctypes.POINTER(_P)],
    "flic_writer_open_callback": [_WRITE_CALLBACK, _P, ctypes.POINTER(_WriteOptions),
                                  ctypes.POINTER(_P)],
    "flic_writer_add_page": [_P, _U8P, _SIZE, _SIZE, _U8P],
    "flic_writer_finish": [_P],
    "flic_writer_close": [_P],
}.items():
    _function = getattr(_lib, _name)
    _function.argtypes = _args
    _function.restype = ctypes.c_int
_lib.flic_result_message.argtypes = [ctypes.c_int]
_lib.flic_result_message.restype = ctypes.c_char_p


def _check(result):
    if result != 0:
        raise Error(result, _lib.flic_result_message(result).decode())


def _buffer(size):
    return (ctypes.c_uint8 * size)()


class Animation:
    """An open FLI or FLC animation. Use as a context manager, or call close()."""

    def __init__(self, source):
        self._handle = _P()
        self._data = None
        if isinstance(source, (bytes, bytearray, memoryview)):
            # libflic reads the caller's bytes in place: keep them alive and unchanged.
            self._data = (ctypes.c_uint8 * len(source)).from_buffer_copy(bytes(source))
            _check(_lib.flic_open_memory(self._data, len(source), ctypes.byref(self._handle)))
        else:
            _check(_lib.flic_open_file(os.fsencode(source), ctypes.byref(self._handle)))
        info = _Info()
        _check(_lib.flic_get_info(self._handle, ctypes.byref(info)))
        self.width = info.width
        self.height = info.height
        self.pages = info.pages
        self.type = info.type
        self.fli = info.type == FLI
        # The delay exactly as the file holds it: speed / ticks_per_second seconds.
        self.speed = info.speed
        self.ticks_per_second = info.ticks_per_second
        self.has_stamp = bool(info.has_stamp)
        delays = []
        for page in range(self.pages):
            ms = _U32()
            _check(_lib.flic_page_delay_ms(self._handle, page, ctypes.byref(ms)))
            delays.append(ms.value)
        #: each page's delay in whole milliseconds, rounded down as libflic gives it
        self.delays_ms = delays

    def close(self):
        handle = getattr(self, "_handle", None)
        if handle:
            _lib.flic_close(handle)
            self._handle = _P()
        self._data = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()

    def __len__(self):
        return self.pages

    def _live(self):
        if not self._handle:
            raise ValueError("the animation is closed")
        return self._handle

    def page(self, n):
        """(indices, palette) of page n: width x height bytes, top row first, and 768 bytes of
        red, green, blue."""
        handle = self._live()
        if not 0 <= n < self.pages:
            raise IndexError(f"page {n} of {self.pages}")
        size = self.width * self.height
        pixels = _buffer(max(size, 1))
        palette = _buffer(PALETTE_BYTES)
        _check(_lib.flic_read_page(handle, n, pixels, self.width, size, palette))
        return bytes(pixels)[:size], bytes(palette)

    def rgb(self, n, alpha=False):
        """Page n as RGB (or RGBA) bytes."""
        handle = self._live()
        if not 0 <= n < self.pages:
            raise IndexError(f"page {n} of {self.pages}")
        channels = 4 if alpha else 3
        size = self.width * self.height * channels
        pixels = _buffer(max(size, 1))
        _check(_lib.flic_read_page_rgb(handle, n, channels, pixels, self.width * channels, size))
        return bytes(pixels)[:size]

    def image(self, n):
        """Page n as a PIL image in mode P with the page's own palette."""
        from PIL import Image

        indices, palette = self.page(n)
        picture = Image.frombytes("P", (self.width, self.height), indices)
        picture.putpalette(palette)
        return picture

    def stamp(self):
        """(width, height, indices, palette) of the postage stamp, or None when there is none."""
        handle = self._live()
        width, height = _U32(), _U32()
        result = _lib.flic_stamp_size(handle, ctypes.byref(width), ctypes.byref(height))
        if result == -9:
            return None
        _check(result)
        size = width.value * height.value
        pixels = _buffer(max(size, 1))
        palette = _buffer(PALETTE_BYTES)
        _check(_lib.flic_read_stamp(handle, pixels, width.value, size, palette))
        return width.value, height.value, bytes(pixels)[:size], bytes(palette)

    def check(self):
        """(damage, notes): a list of dicts, one for each thing decoding passed over, and the
        note bits (1: no closing frame, 2: the file ends inside its last record's padding)."""
        handle = self._live()
        count = _SIZE()
        notes = _U32()
        _check(_lib.flic_check(handle, None, 0, ctypes.byref(count), ctypes.byref(notes)))
        entries = (_Damage * max(count.value, 1))()
        _check(_lib.flic_check(handle, entries, count.value, ctypes.byref(count),
                               ctypes.byref(notes)))
        damage = [{name: getattr(entries[k], name) for name, _ in _Damage._fields_}
                  for k in range(count.value)]
        return damage, notes.value


def open(source):  # noqa: A001 - the package's own open, as in PIL.Image.open
    """Opens an animation from a file name (str, bytes or a path) or from the file's bytes."""
    return Animation(source)


def _paletted(image):
    """(indices, palette) of a PIL image: mode P as it is, anything else reduced to 256 colours
    (exactly, when it has no more)."""
    from PIL import Image

    if image.mode != "P":
        image = image.convert("RGB").quantize(colors=256, dither=Image.Dither.NONE)
    palette = bytes(image.getpalette("RGB") or b"")[:PALETTE_BYTES]
    return image.tobytes(), palette + bytes(PALETTE_BYTES - len(palette))


def _pages(images, size):
    for item in images:
        if isinstance(item, tuple):
            if size is None:
                raise ValueError("(indices, palette) pages need size=(width, height)")
            indices, palette = item
            yield tuple(size), bytes(indices), bytes(palette)
        else:
            indices, palette = _paletted(item)
            yield item.size, indices, palette


def _speed(delay_ms, fli):
    if delay_ms < 0:
        raise ValueError("a delay cannot be negative")
    return round(delay_ms * 70 / 1000) if fli else round(delay_ms)


def _write(open_writer, images, delay_ms, fli, stamp, size):
    handle = _P()
    writer_opened = False
    try:
        for n, ((width, height), indices, palette) in enumerate(_pages(images, size)):
            if not writer_opened:
                options = _WriteOptions(FLI if fli else FLC, width, height,
                                        _speed(delay_ms, fli), 1 if stamp else 0)
                _check(open_writer(ctypes.byref(options), ctypes.byref(handle)))
                writer_opened = True
                first_size = (width, height)
            elif (width, height) != first_size:
                raise ValueError(f"page {n} is {width} x {height}, page 0 is "
                                 f"{first_size[0]} x {first_size[1]}")
            if len(indices) != width * height or len(palette) != PALETTE_BYTES:
                raise ValueError(f"page {n} needs {width * height} indices and "
                                 f"{PALETTE_BYTES} palette bytes")
            pixels = (ctypes.c_uint8 * max(len(indices), 1)).from_buffer_copy(indices or b"\0")
            colours = (ctypes.c_uint8 * PALETTE_BYTES).from_buffer_copy(palette)
            _check(_lib.flic_writer_add_page(handle, pixels, width, len(indices), colours))
        if not writer_opened:
            raise ValueError("an animation needs at least one page")
        _check(_lib.flic_writer_finish(handle))
    finally:
        if handle:
            _lib.flic_writer_close(handle)


def write(target, images, delay_ms=70, fli=False, stamp=False, size=None):
    """Writes `images` as an FLC file (an FLI file with fli=True) to `target`, a file name or a
    binary file object that can seek. Each image is a PIL image (mode P keeps its palette, others
    are reduced to 256 colours) or, with size=(width, height), a pair (indices, palette). Every
    page keeps its own colours; `delay_ms` is the delay between pages (an FLI file holds it in
    1/70 s). `stamp` puts a postage stamp of page 0 in an FLC file."""
    if hasattr(target, "write"):
        failure = []

        def store(_user, offset, data, count):
            try:
                target.seek(offset)
                target.write(ctypes.string_at(data, count))
                return 0
            except Exception as error:  # reported once libflic returns
                failure.append(error)
                return 1

        callback = _WRITE_CALLBACK(store)
        try:
            _write(lambda options, out: _lib.flic_writer_open_callback(callback, None, options,
                                                                       out),
                   images, delay_ms, fli, stamp, size)
        except Error:
            if failure:
                raise failure[0]
            raise
    else:
        path = os.fsencode(target)
        _write(lambda options, out: _lib.flic_writer_open_file(path, options, out),
               images, delay_ms, fli, stamp, size)
