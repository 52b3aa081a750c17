"""A Pillow plugin for FLI and FLC animations, reading through libflic.

    import flic.pillow          # registers the plugin
    from PIL import Image
    with Image.open("anim.flc") as im:
        for n in range(im.n_frames):
            im.seek(n)          # each frame in its own colours

It takes the place of Pillow's own reader of the format (whose name, "FLI", it keeps): every
frame keeps the colours its palette chunks give it, the closing frame behind the last page is
never a frame, and info["duration"] is the delay in milliseconds.
"""

from PIL import Image, ImageFile, ImagePalette

import flic

FORMAT = "FLI"


def _accept(prefix):
    return len(prefix) >= 6 and prefix[4:6] in (b"\x11\xaf", b"\x12\xaf")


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
            self._animation = flic.open(self.fp.read())
        except flic.Error as error:
            raise SyntaxError(str(error)) from error
        if self._animation.pages == 0:
            raise SyntaxError("a FLIC file without pages")
        _set_mode(self, "P")
        self._size = (self._animation.width, self._animation.height)
        self.n_frames = self._animation.pages
        self.is_animated = self.n_frames > 1
        self.tile = []
        self._frame = 0
        self._shown = -1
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
            try:
                indices, palette = self._animation.page(self._frame)
            except flic.Error as error:
                raise OSError(str(error)) from error
            self.im = Image.frombytes("P", self.size, indices).im
            self.palette = ImagePalette.raw("RGB", palette)
            self._shown = self._frame
        return Image.Image.load(self)


# Pillow's own plugins are all loaded first, so that none of them takes the name back later.
Image.init()
Image.register_open(FORMAT, FlicImageFile, _accept)
Image.register_extensions(FORMAT, [".fli", ".flc"])
