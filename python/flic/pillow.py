"""A Pillow plugin for FLI and FLC animations, reading through libflic.

    import flic.pillow          # registers the plugin
    from PIL import Image
    with Image.open("anim.flc") as im:
        for n in range(im.n_frames):
            im.seek(n)          # each frame in its own colours

It takes the place of Pillow's own reader of the format (whose name, "FLI", it keeps): every
frame keeps the colours its palette chunks give it, the closing frame behind the last page is
never a frame, and info["duration"] is the delay in milliseconds. Deep-colour FLC files (15, 16
or 24 bits) open in mode RGB.

Saving: im.save("out.flc", save_all=True, append_images=[...], duration=100) writes every frame
(each in its own colours; images not in mode P are reduced to 256 colours) as an FLC file, or an
FLI file for a name ending in .fli or with fli=True; stamp=True adds a postage stamp to an FLC
file. The format has one delay for all frames: a list of durations gives its first.

Pillow itself opens a file name for writing, emptying it, before any plugin is called: the plugin
writes the animation to a temporary file beside it and renames that over the name only when the
animation is whole, so a reader never sees half a file and a failure leaves no damaged one (but
an empty one, which Pillow removes when it made it). To keep an existing file as it was whatever
happens, write with flic.write(name, frames), which touches the name only when it is done.
"""

import ctypes
import os

from PIL import Image, ImageFile, ImagePalette, ImageSequence

import flic

FORMAT = "FLI"


def _accept(prefix):
    return len(prefix) >= 6 and prefix[4:6] in (b"\x11\xaf", b"\x12\xaf", b"\x44\xaf")


def _set_mode(image, mode):
    # Pillow 10.1 made `mode` a read-only property over `_mode`.
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode
    else:
        image.mode = mode


class FlicImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "FLIC animation (FLI, FLC)"
    _close_exclusive_fp_after_loading = False

    def _open(self):
        if not _accept(self.fp.read(6)):
            raise SyntaxError("not a FLIC file")
        self.fp.seek(0)
        try:
            # Lenient, as Pillow's own plugins are: what can be read is shown.
            self._animation = flic.open(self.fp.read(), lenient=True)
        except flic.Error as error:
            raise SyntaxError(str(error)) from error
        if self._animation.pages == 0:
            raise SyntaxError("a FLIC file without pages")
        # Deep-colour files (15, 16 or 24 bits) have no palette: their frames are RGB.
        _set_mode(self, "P" if self._animation.palettised else "RGB")
        self._size = (self._animation.width, self._animation.height)
        self.n_frames = self._animation.pages
        self.is_animated = self.n_frames > 1
        self.tile = []
        self._frame = 0
        self._shown = -1
        self._pixels = None
        self._palette = None
        self._rgbx = None
        self._loaded = None
        self.info["duration"] = self._animation.delays_ms[0]

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._frame = frame
        self.info["duration"] = self._animation.delays_ms[frame]

    def tell(self):
        return self._frame

    def load(self):
        if self._shown != self._frame:
            # The page is read into buffers kept for every page (ctypes arrays, which Pillow
            # takes as bytes), then copied once, into the image Pillow owns.
            if self._pixels is None:
                self._pixels = (ctypes.c_uint8 * max(self.size[0] * self.size[1], 1))()
                self._palette = (ctypes.c_uint8 * flic.PALETTE_BYTES)()
            try:
                if not self._animation.palettised:
                    rgb = self._animation.rgb(self._frame)
                    self.im = Image.frombytes("RGB", self.size, rgb).im
                    self._shown = self._frame
                    return Image.Image.load(self)
                self._animation.page_into(self._frame, self._pixels, self._palette)
            except flic.Error as error:
                raise OSError(str(error)) from error
            self.im = Image.frombytes("P", self.size, self._pixels).im
            self.palette = ImagePalette.raw("RGB", bytes(self._palette))
            self._shown = self._frame
            # A change to the pixels goes through Pillow's copy of a read-only image, and a new
            # palette is a new object: either tells convert that the page is not the file's.
            self.readonly = 1
            self._loaded = (self.im, self.palette)
        return Image.Image.load(self)

    def _as_in_file(self):
        if self._shown != self._frame:
            return True  # not loaded yet, so not changed
        return self.readonly and self._loaded == (self.im, self.palette) and self.mode == "P"

    def convert(self, mode=None, matrix=None, dither=None, palette=None, colors=256):
        # The file's page as RGB comes from libflic's own path in one copy into the new image
        # (its four-byte pixels are Pillow's own layout), rather than through the palettised
        # picture, while the page is as the file has it.
        if mode == "RGB" and matrix is None and "transparency" not in self.info:
            if self._as_in_file():
                if self._rgbx is None:
                    self._rgbx = (ctypes.c_uint8 * max(self.size[0] * self.size[1] * 4, 1))()
                try:
                    self._animation.rgb_into(self._frame, self._rgbx, alpha=True)
                except flic.Error as error:
                    raise OSError(str(error)) from error
                return self._new(Image.frombytes("RGB", self.size, self._rgbx, "raw", "RGBX").im)
        if palette is None:
            palette = Image.Palette.WEB if hasattr(Image, "Palette") else Image.WEB
        return super().convert(mode, matrix, dither, palette, colors)


def _frames(images):
    for image in images:
        start = image.tell()
        try:
            for frame in ImageSequence.Iterator(image):
                yield frame.copy()
        finally:
            image.seek(start)


def _write(im, fp, filename, frames):
    options = im.encoderinfo
    duration = options.get("duration", im.info.get("duration", 70))
    if isinstance(duration, (list, tuple)):
        duration = duration[0] if duration else 70
    name = os.fsdecode(filename) if filename else ""
    fli = options.get("fli", name.lower().endswith(".fli"))
    target = name if _opened_by_pillow(fp, name) else fp
    try:
        flic.write(target, frames, delay_ms=duration, fli=fli, stamp=options.get("stamp", False),
                   chunks=options.get("chunks", "standard"))
    except flic.Error as error:
        raise OSError(str(error)) from error


def _opened_by_pillow(fp, name):
    """Whether `fp` is the empty file Pillow opened on `name` for this save."""
    try:
        return (bool(name) and getattr(fp, "name", None) == name and fp.mode == "w+b"
                and fp.tell() == 0 and os.fstat(fp.fileno()).st_size == 0)
    except (OSError, AttributeError, ValueError):
        return False


def _save(im, fp, filename):
    _write(im, fp, filename, [im.copy()])


def _save_all(im, fp, filename):
    _write(im, fp, filename, _frames([im, *im.encoderinfo.get("append_images", [])]))


# Pillow's own plugins are all loaded first, so that none of them takes the name back later.
Image.init()
Image.register_open(FORMAT, FlicImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_save_all(FORMAT, _save_all)
Image.register_extensions(FORMAT, [".fli", ".flc"])
