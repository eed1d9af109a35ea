"""The images of a GIF file as the file encodes them, for comparing two files image by image."""


def _skip_sub_blocks(data, pos):
    while pos < len(data):
        size = data[pos]
        pos += 1 + size
        if size == 0:
            break
    return pos


def images(path):
    """Each image's bytes: descriptor, local colour table and LZW data through its terminator."""
    data = open(path, "rb").read()
    packed = data[10]
    pos = 13 + (3 * (2 << (packed & 7)) if packed & 0x80 else 0)
    found = []
    while pos < len(data):
        block = data[pos]
        if block == 0x21:
            pos = _skip_sub_blocks(data, pos + 2)
        elif block == 0x2C:
            start = pos
            packed = data[pos + 9]
            pos += 10 + (3 * (2 << (packed & 7)) if packed & 0x80 else 0)
            pos = _skip_sub_blocks(data, pos + 1)
            found.append(data[start:pos])
        else:
            break
    return found
