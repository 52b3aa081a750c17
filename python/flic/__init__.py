"""FLIC animations (FLI and FLC files) read and written through libflic, with ctypes.

    import flic
    anim = flic.open("anim.flc")           # a file name, or the file's bytes
    indices, palette = anim.page(0)         # width x height bytes, 768 bytes of RGB
    anim.image(4).save("page5.png")         # a PIL image in mode P (needs Pillow)
    flic.write("copy.flc", [anim.image(n) for n in range(anim.pages)], delay_ms=100)

Pages are numbered from 0. Every page carries its own 256 colours. A file that cannot be opened
raises the OSError that Python gives for it (FileNotFoundError, PermissionError,
IsADirectoryError, with errno and the file name); other failures raise flic.Error, whose code is
libflic's and whose message names the file and says what was refused ("anim.flc: picture of
32768 x 32767 (more than 268435456 pixels)").
Deep-colour FLC files (15, 16 or 24 bits, `depth`) have no palette: their pages come as
rgb(n), image(n) is in mode RGB, and page(n) raises flic.Error.
An Animation may be shared by threads: it takes a lock of its own around every call into
libflic.

libflic is looked for in this order: the file FLIC_LIBRARY names, beside this package, in the lib
folder of the tree this package is installed in (or in the build/ folder of the source tree it
comes from), then wherever the system's loader finds libflic.so.1.
"""

import builtins
import ctypes
import ctypes.util
import errno
import os
import secrets
import threading
from pathlib import Path

__all__ = ["Error", "Animation", "open", "write", "PALETTE_BYTES", "FLI", "FLC"]
__version__ = "1.0.0"  # the project's (CMakeLists.txt), checked when the build is configured

PALETTE_BYTES = 768
FLI = 0xAF11
FLC = 0xAF12

_OPEN_FAILED = -5
_NOT_SUPPORTED = -10
_READ_FAILED = -6
_BAD_FORMAT = -8
_HEADER_BYTES = 128
_HEADER_TEXT_BYTES = 96
NOT_PALETTISED = -12

# The longest delay a file may hold, in its own unit (ms for FLC, 1/70 s for FLI): what every
# reader of ours gives exactly, libflic's delay in microseconds included (2^32 - 1 us).
_MAX_SPEED = {FLC: 4294967, FLI: 300647}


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


class _OpenOptions(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("flags", ctypes.c_uint32)]


class _PassedOver(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint32) for name in (
        "header_pages", "unknown_chunks", "first_unknown_type", "sound_records", "ended",
        "refused")] + [("stop_offset", ctypes.c_uint64)]


_OPEN_LENIENT = 1


class _ChunkKind(ctypes.Structure):
    _fields_ = [("type", ctypes.c_uint32), ("count", ctypes.c_uint32)]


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
    "flic_open_file_ex": [ctypes.c_char_p, ctypes.POINTER(_OpenOptions), ctypes.POINTER(_P)],
    "flic_open_memory_ex": [ctypes.c_void_p, _SIZE, ctypes.POINTER(_OpenOptions),
                            ctypes.POINTER(_P)],
    "flic_get_passed_over": [_P, ctypes.POINTER(_PassedOver)],
    "flic_close": [_P],
    "flic_get_info": [_P, ctypes.POINTER(_Info)],
    "flic_get_pixel_depth": [_P, _U32P],
    "flic_page_delay_us": [_P, _U32, _U32P],
    "flic_page_delay_ms": [_P, _U32, _U32P],
    "flic_read_page": [_P, _U32, _U8P, _SIZE, _SIZE, _U8P],
    "flic_read_page_rgb": [_P, _U32, ctypes.c_int, _U8P, _SIZE, _SIZE],
    "flic_stamp_size": [_P, _U32P, _U32P],
    "flic_read_stamp": [_P, _U8P, _SIZE, _SIZE, _U8P],
    "flic_chunk_kinds": [_P, ctypes.POINTER(_ChunkKind), _SIZE, ctypes.POINTER(_SIZE)],
    "flic_check": [_P, ctypes.POINTER(_Damage), _SIZE, ctypes.POINTER(_SIZE), _U32P],
    "flic_writer_open_file": [ctypes.c_char_p, ctypes.POINTER(_WriteOptions), ctypes.POINTER(_P)],
    "flic_writer_open_callback": [_WRITE_CALLBACK, _P, ctypes.POINTER(_WriteOptions),
                                  ctypes.POINTER(_P)],
    "flic_writer_add_page": [_P, _U8P, _SIZE, _SIZE, _U8P],
    "flic_writer_set_chunks": [_P, ctypes.c_uint32],
    "flic_writer_finish": [_P],
    "flic_writer_close": [_P],
}.items():
    _function = getattr(_lib, _name)
    _function.argtypes = _args
    _function.restype = ctypes.c_int
_lib.flic_chunk_name.argtypes = [ctypes.c_uint32]
_lib.flic_chunk_name.restype = ctypes.c_char_p
_lib.flic_result_message.argtypes = [ctypes.c_int]
_lib.flic_result_message.restype = ctypes.c_char_p
_lib.flic_describe_header.argtypes = [ctypes.c_char_p, _SIZE, ctypes.c_char_p, _SIZE]
_lib.flic_describe_header.restype = ctypes.c_int


def _message(result):
    return _lib.flic_result_message(result).decode()


def _check(result):
    if result != 0:
        raise Error(result, _message(result))


def _shown(source):
    """The name of a file for messages; "<bytes>" for the file's bytes."""
    if isinstance(source, (str, os.PathLike)):
        return os.fsdecode(source)
    return "<bytes>"


def _system_error(path, writing):
    """The OSError that Python gives for opening `path`, or None when Python sees no reason."""
    try:
        if writing:
            if os.path.isdir(path):
                return IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
            folder = os.path.dirname(os.fsdecode(path)) or "."
            if not os.path.isdir(folder):
                return FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
            if not os.access(folder, os.W_OK):
                return PermissionError(errno.EACCES, os.strerror(errno.EACCES), path)
        else:
            with builtins.open(path, "rb"):
                pass
    except OSError as error:
        return error
    return None


def _header_problem(head):
    """What the header check refuses in the first bytes of a file, in words; "" when it passes."""
    text = ctypes.create_string_buffer(_HEADER_TEXT_BYTES)
    if _lib.flic_describe_header(head, len(head), text, len(text)) != 0:
        return ""
    return text.value.decode()


def _open_failure(result, source, writing=False, head=None):
    """The exception for a file libflic could not open: Python's own OSError where the system
    refuses it, else flic.Error naming the file and, for a refused header, the check."""
    shown = _shown(source)
    if result == _OPEN_FAILED and shown != "<bytes>":
        system = _system_error(source, writing)
        if system is not None:
            return system
    if result in (_BAD_FORMAT, _READ_FAILED) and not writing:
        if head is None:
            try:
                with builtins.open(source, "rb") as file:
                    head = file.read(_HEADER_BYTES)
            except OSError:
                head = None
        problem = _header_problem(bytes(head)) if head is not None else ""
        if problem:
            return Error(result, f"{shown}: {problem}")
    return Error(result, f"{shown}: {_message(result)}")


def _buffer(size):
    return (ctypes.c_uint8 * size)()


# A bytes object made without contents, which libflic fills before anyone else sees it: a page
# costs the memory of the bytes returned and no copy.
_bytes_of_size = ctypes.pythonapi.PyBytes_FromStringAndSize
_bytes_of_size.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t]
_bytes_of_size.restype = ctypes.py_object
_bytes_address = ctypes.pythonapi.PyBytes_AsString
_bytes_address.argtypes = [ctypes.py_object]
_bytes_address.restype = ctypes.c_void_p


def _into(buffer, size):
    """The first `size` bytes of a writable buffer, as libflic takes them, without a copy."""
    view = memoryview(buffer).cast("B")
    if view.readonly or view.nbytes < size:
        raise ValueError(f"a writable buffer of at least {size} bytes is needed")
    return (ctypes.c_uint8 * size).from_buffer(view)


def _filled_bytes(size, fill):
    """`size` bytes that fill(pointer) writes in place; what fill raises goes through."""
    if size == 0:
        fill(_buffer(1))
        return b""
    out = _bytes_of_size(None, size)
    fill((ctypes.c_uint8 * size).from_address(_bytes_address(out)))
    return out


class Animation:
    """An open FLI or FLC animation. Use as a context manager, or call close().

    With lenient=True it is read as collections need: chunks of unknown types are passed over,
    a file that ends inside a record gives the pages before it, sound records between the
    frames are stepped over; `passed_over` then says what was (None for a strict reader)."""

    def __init__(self, source, lenient=False):
        self._handle = _P()
        self._data = None
        self._lock = threading.Lock()
        self._palette = _buffer(PALETTE_BYTES)  # page()'s, made once
        options = _OpenOptions(ctypes.sizeof(_OpenOptions), _OPEN_LENIENT if lenient else 0)
        view = _bytes_view(source)
        if view is not None:
            # libflic reads the caller's bytes in place: a copy of our own stays unchanged.
            self._data = (ctypes.c_uint8 * max(view.nbytes, 1)).from_buffer_copy(
                view if view.nbytes else b"\0")
            result = _lib.flic_open_memory_ex(self._data, view.nbytes, ctypes.byref(options),
                                              ctypes.byref(self._handle))
            if result != 0:
                raise _open_failure(result, source,
                                    head=ctypes.string_at(self._data,
                                                          min(view.nbytes, _HEADER_BYTES)))
        else:
            result = _lib.flic_open_file_ex(os.fsencode(source), ctypes.byref(options),
                                            ctypes.byref(self._handle))
            if result != 0:
                raise _open_failure(result, source)
        self.name = _shown(source)
        self.lenient = bool(lenient)
        self.passed_over = None
        if lenient:
            passed = _PassedOver()
            _check(_lib.flic_get_passed_over(self._handle, ctypes.byref(passed)))
            #: what the lenient reader passed over: a dict of flic_passed_over's fields
            self.passed_over = {name: getattr(passed, name) for name, _ in _PassedOver._fields_}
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
        depth = _U32()
        _check(_lib.flic_get_pixel_depth(self._handle, ctypes.byref(depth)))
        #: bits of a page's pixels: 8 for palette indices, 15, 16 or 24 for deep colour
        self.depth = depth.value
        self.palettised = depth.value == 8
        delays = []
        for page in range(self.pages):
            ms = _U32()
            result = _lib.flic_page_delay_ms(self._handle, page, ctypes.byref(ms))
            if result == _BAD_FORMAT:
                # Longer than 32 bits of milliseconds (an FLI speed past 300647710 ticks, which
                # other writers may store): the same rule, rounded down, in Python's integers.
                delays.append(self.speed * 1000 // self.ticks_per_second)
                continue
            _check(result)
            delays.append(ms.value)
        #: each page's delay in whole milliseconds, rounded down as libflic gives it
        self.delays_ms = delays

    def close(self):
        lock = getattr(self, "_lock", None)
        if lock is None:
            return
        with lock:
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
        if not 0 <= n < self.pages:
            raise IndexError(f"page {n} of {self.pages}")
        size = self.width * self.height
        with self._lock:
            handle = self._live()
            results = []
            indices = _filled_bytes(size, lambda pixels: results.append(_lib.flic_read_page(
                handle, n, pixels, self.width, size, self._palette)))
            palette = ctypes.string_at(self._palette, PALETTE_BYTES)
        self._check_page(results[0], n)
        return indices, palette

    def _check_page(self, result, n):
        """Raises flic.Error for a page that did not read, naming the file, the page and, for a
        damaged one, the record that refused it."""
        if result == 0:
            return
        where = ""
        if result == _BAD_FORMAT:
            try:
                damage, _ = self.check()
            except Error:
                damage = []
            found = next((entry for entry in damage if entry["frame"] == n), None)
            if found is not None:
                where = f" (the record at offset {found['offset']})"
        raise Error(result, f"{self.name}: page {n}{where}: {_message(result)}")

    def rgb(self, n, alpha=False):
        """Page n as RGB (or RGBA) bytes."""
        if not 0 <= n < self.pages:
            raise IndexError(f"page {n} of {self.pages}")
        channels = 4 if alpha else 3
        size = self.width * self.height * channels
        with self._lock:
            handle = self._live()
            results = []
            pixels = _filled_bytes(size, lambda pixels: results.append(_lib.flic_read_page_rgb(
                handle, n, channels, pixels, self.width * channels, size)))
        self._check_page(results[0], n)
        return pixels

    def page_into(self, n, pixels, palette):
        """page(n) into writable buffers of the caller's (bytearray, memoryview, array): pixels of
        at least width x height bytes, palette of at least 768. Nothing is copied but into them,
        so that a reader of every page can keep two buffers for all of them."""
        if not 0 <= n < self.pages:
            raise IndexError(f"page {n} of {self.pages}")
        size = self.width * self.height
        into = _into(pixels, max(size, 1))
        colours = _into(palette, PALETTE_BYTES)
        with self._lock:
            result = _lib.flic_read_page(self._live(), n, into, self.width, size, colours)
        self._check_page(result, n)

    def rgb_into(self, n, pixels, alpha=False):
        """rgb(n) into a writable buffer of the caller's of at least width x height x 3 (or 4)
        bytes."""
        if not 0 <= n < self.pages:
            raise IndexError(f"page {n} of {self.pages}")
        channels = 4 if alpha else 3
        size = self.width * self.height * channels
        into = _into(pixels, max(size, 1))
        with self._lock:
            result = _lib.flic_read_page_rgb(self._live(), n, channels, into,
                                             self.width * channels, size)
        self._check_page(result, n)

    def image(self, n):
        """Page n as a PIL image in mode P with the page's own palette (mode RGB for a
        deep-colour file)."""
        from PIL import Image

        if not self.palettised:
            return Image.frombytes("RGB", (self.width, self.height), self.rgb(n))
        indices, palette = self.page(n)
        picture = Image.frombytes("P", (self.width, self.height), indices)
        picture.putpalette(palette)
        return picture

    def stamp(self):
        """(width, height, indices, palette) of the postage stamp, or None when there is none."""
        with self._lock:
            return self._stamp(self._live())

    def _stamp(self, handle):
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

    def chunk_kinds(self):
        """The chunk types the frames hold, as `flic info` lists them: a list of (name, count)
        in the order first met, the name "type N" for a type the format does not define."""
        with self._lock:
            handle = self._live()
            count = _SIZE()
            _check(_lib.flic_chunk_kinds(handle, None, 0, ctypes.byref(count)))
            kinds = (_ChunkKind * max(count.value, 1))()
            _check(_lib.flic_chunk_kinds(handle, kinds, count.value, ctypes.byref(count)))
        named = []
        for kind in kinds[:count.value]:
            name = _lib.flic_chunk_name(kind.type)
            named.append((name.decode() if name else f"type {kind.type}", kind.count))
        return named

    def check(self):
        """(damage, notes): a list of dicts, one for each thing decoding passed over (kind 6: a
        record behind the closing frame, no damage), and the note bits (1: no closing frame, 2:
        the file ends inside its last record's padding, 4: records behind the closing frame)."""
        with self._lock:
            return self._check(self._live())

    def _check(self, handle):
        count = _SIZE()
        notes = _U32()
        _check(_lib.flic_check(handle, None, 0, ctypes.byref(count), ctypes.byref(notes)))
        entries = (_Damage * max(count.value, 1))()
        _check(_lib.flic_check(handle, entries, count.value, ctypes.byref(count),
                               ctypes.byref(notes)))
        damage = [{name: getattr(entries[k], name) for name, _ in _Damage._fields_}
                  for k in range(count.value)]
        return damage, notes.value


def _bytes_view(source):
    """A flat byte view of a file's bytes given as any object of the buffer protocol (bytes,
    bytearray, memoryview of any format and shape, array.array, ...), or None for a name."""
    if isinstance(source, (str, os.PathLike)):
        return None
    try:
        view = memoryview(source)
    except TypeError:
        return None
    return view.cast("B") if view.c_contiguous else memoryview(view.tobytes())


def open(source, lenient=False):  # noqa: A001 - the package's own open, as in PIL.Image.open
    """Opens an animation from a file name (str or a path) or from the file's bytes (bytes,
    bytearray or any object of the buffer protocol, whatever its item size or shape); strictly,
    as the filter module reads, unless lenient=True (see Animation)."""
    return Animation(source, lenient=lenient)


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
    """The header's speed for `delay_ms`, checked against what the file type holds."""
    try:
        speed = round(delay_ms * 70 / 1000) if fli else round(delay_ms)
    except (OverflowError, ValueError, TypeError):
        raise ValueError(f"a delay of {delay_ms!r} ms is not a number of milliseconds") from None
    if speed < 0 or delay_ms < 0:
        raise ValueError("a delay cannot be negative")
    longest = _MAX_SPEED[FLI if fli else FLC]
    if speed > longest:
        unit = f"{longest} seventieths of a second" if fli else f"{longest} ms"
        raise ValueError(f"a delay of {delay_ms} ms is longer than an {'FLI' if fli else 'FLC'} "
                         f"file holds (at most {unit})")
    return speed


# The chunk sets of flic_writer_set_chunks, by the names write() takes.
_CHUNKS = {"standard": 0, "any": 1}


def _write(open_writer, images, delay_ms, fli, stamp, size, chunks="standard"):
    if chunks not in _CHUNKS:
        raise ValueError(f"chunks is 'standard' or 'any', not {chunks!r}")
    handle = _P()
    writer_opened = False
    try:
        for n, ((width, height), indices, palette) in enumerate(_pages(images, size)):
            if not writer_opened:
                options = _WriteOptions(FLI if fli else FLC, width, height,
                                        _speed(delay_ms, fli), 1 if stamp else 0)
                _check(open_writer(ctypes.byref(options), ctypes.byref(handle)))
                writer_opened = True
                _check(_lib.flic_writer_set_chunks(handle, _CHUNKS[chunks]))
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


def _temporary_beside(path):
    """A new empty file beside `path`, made with the permission bits a new file gets (or those
    of the file it will replace), and its name."""
    folder, name = os.path.split(path)
    for _ in range(100):
        temporary = os.path.join(folder, f".{name}.{secrets.token_hex(4)}.tmp")
        try:
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
        except FileExistsError:
            continue
        except OSError as error:  # the system's reason, for the name the caller gave
            raise _open_failure(_OPEN_FAILED, path, writing=True) from error
        try:
            os.chmod(temporary, os.stat(path).st_mode & 0o7777)
        except FileNotFoundError:
            pass
        finally:
            os.close(fd)
        return temporary
    raise FileExistsError(f"no free temporary name beside {path}")


def _replace_when_whole(path, make):
    """Runs make(temporary) on a temporary file beside `path` (through a symbolic link, beside
    the file it names) and renames it over `path` only when make returns: a failure leaves the
    old file byte for byte."""
    path = os.path.realpath(os.fsdecode(path))
    temporary = _temporary_beside(path)
    try:
        make(temporary)
        fd = os.open(temporary, os.O_RDONLY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _write_to_file_object(target, images, delay_ms, fli, stamp, size, chunks):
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
        _write(lambda options, out: _lib.flic_writer_open_callback(callback, None, options, out),
               images, delay_ms, fli, stamp, size, chunks)
    except Error:
        if failure:
            raise failure[0]
        raise


def write(target, images, delay_ms=70, fli=False, stamp=False, size=None, chunks="standard"):
    """Writes `images` as an FLC file (an FLI file with fli=True) to `target`, a file name or a
    binary file object that can seek. Each image is a PIL image (mode P keeps its palette, others
    are reduced to 256 colours) or, with size=(width, height), a pair (indices, palette). Every
    page keeps its own colours; `delay_ms` is the delay between pages (an FLI file holds it in
    1/70 s; at most 4294967 ms in an FLC file and 300647/70 s in an FLI file, what every reader
    gives exactly; longer, negative or not a number raises ValueError). `stamp` puts a postage
    stamp of page 0 in an FLC file. `chunks` is "standard" (only the chunks the format's own
    tools put into the file's type, which the small players in game engines need) or "any" (also
    DELTA_FLI in FLC files where it is smaller).

    A file name is written to a temporary file beside it, which is renamed over the name only
    once the animation is whole: an exception (a page of another size, a full disk) leaves an
    existing file as it was. A file object is written as given, from its current state: on an
    exception it holds what was written up to then."""
    if hasattr(target, "write"):
        _write_to_file_object(target, images, delay_ms, fli, stamp, size, chunks)
        return

    def make(temporary):
        path = os.fsencode(temporary)
        _write(lambda options, out: _lib.flic_writer_open_file(path, options, out),
               images, delay_ms, fli, stamp, size, chunks)

    _replace_when_whole(target, make)
