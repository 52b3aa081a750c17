"""Writes one page's indices and then its 768 palette bytes to OUT.

page_bytes.py png PNG OUT            the page as a PNG that flic export wrote
page_bytes.py flic FILE PAGE OUT     page PAGE (from 1) through the flic package, which must take
                                     libflic from under PREFIX (the fifth argument)
"""
import sys


def main(argv):
    if argv[1] == "png":
        from PIL import Image

        with Image.open(argv[2]) as image:
            palette = bytes(image.getpalette())
            data = image.tobytes() + palette + bytes(768 - len(palette))
        out = argv[3]
    else:
        import flic

        if not flic._lib._name.startswith(argv[5]):
            sys.exit(f"libflic taken from {flic._lib._name}, not from under {argv[5]}")
        with flic.open(argv[2]) as animation:
            indices, palette = animation.page(int(argv[3]) - 1)
        data = indices + palette
        out = argv[4]
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
