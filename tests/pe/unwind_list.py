#!/usr/bin/env python3
"""The unwind table list of a Windows program of this build, as its start-up code may register it.

The link leaves out the C runtime's unwind tables but for the pieces of crtbegin.o and crtend.o
(cmake/crt_unwind_tables.ld): crtbegin.o hands the list that starts with its own piece to a libgcc
DLL's __register_frame_info when one is loaded, so the list must be whole. Checks, with pefile:
one unwind table section; from its start, records that each fit inside it (common records, and
frame records whose common record came before them and whose code lies in .text), at least one
frame record, and the zero that ends the list, inside the section.

Usage: unwind_list.py PROGRAM
Exit code: 0 when every check holds, 1 when one fails.
"""

import struct
import sys

try:
    import pefile
except ImportError:
    print("unwind_list: the pefile module is missing (Debian package python3-pefile)")
    sys.exit(1)

# Pointer encodings of the frame records' code addresses.
DW_EH_PE_ABSPTR = 0x00
DW_EH_PE_PCREL_SDATA4 = 0x1B


def uleb(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def common_record_encoding(data, at, end):
    """The code address encoding of the common record whose body (after its id) is at."""
    version = data[at]
    if version not in (1, 3):
        raise ValueError(f"common record version {version}")
    at += 1
    terminator = data.index(b"\0", at, end)
    augmentation = data[at:terminator].decode("ascii")
    at = terminator + 1
    _, at = uleb(data, at)  # code alignment
    _, at = uleb(data, at)  # data alignment (signed; only skipped)
    if version == 1:
        at += 1
    else:
        _, at = uleb(data, at)
    if not augmentation:
        return DW_EH_PE_ABSPTR
    if augmentation != "zR":
        raise ValueError(f"augmentation {augmentation!r} (the C runtime's pieces are C: zR)")
    _, at = uleb(data, at)  # augmentation length
    return data[at]


def section_name(image, section):
    """The section's name; a long one ("/offset") is read from the symbols' string table, which a
    stripped image no longer has: it keeps the name's first 8 bytes instead."""
    name = section.Name.rstrip(b"\0")
    if name.startswith(b"/") and name[1:].isdigit():
        header = image.FILE_HEADER
        at = header.PointerToSymbolTable + header.NumberOfSymbols * 18 + int(name[1:])
        name = image.__data__[at : image.__data__.find(b"\0", at)]
    return name


def check(path):
    image = pefile.PE(path, fast_load=True)
    names = [section_name(image, s) for s in image.sections]
    tables = [s for s, n in zip(image.sections, names) if n in (b".eh_frame", b".eh_fram")]
    texts = [s for s, n in zip(image.sections, names) if n == b".text"]
    if len(tables) != 1 or len(texts) != 1:
        return f"{len(tables)} unwind table sections and {len(texts)} code sections, not one each"
    table, text = tables[0], texts[0]
    data = table.get_data()[: table.Misc_VirtualSize]
    base = image.OPTIONAL_HEADER.ImageBase + table.VirtualAddress
    text_start = image.OPTIONAL_HEADER.ImageBase + text.VirtualAddress
    text_end = text_start + text.Misc_VirtualSize
    commons = {}
    frames = 0
    at = 0
    while True:
        if at + 4 > len(data):
            return f"the list runs past the section's {len(data)} bytes without its ending zero"
        (length,) = struct.unpack_from("<I", data, at)
        if length == 0:
            break
        end = at + 4 + length
        if length == 0xFFFFFFFF or length < 4 or end > len(data):
            return f"record at {at:#x}: length {length:#x} does not fit the section"
        (record_id,) = struct.unpack_from("<I", data, at + 4)
        try:
            if record_id == 0:
                commons[at] = common_record_encoding(data, at + 8, end)
            else:
                common = at + 4 - record_id
                if common not in commons:
                    return f"frame record at {at:#x}: no common record at {common:#x} before it"
                encoding = commons[common]
                if encoding not in (DW_EH_PE_ABSPTR, DW_EH_PE_PCREL_SDATA4):
                    return f"frame record at {at:#x}: address encoding {encoding:#x}"
                if encoding == DW_EH_PE_PCREL_SDATA4:
                    (field,) = struct.unpack_from("<i", data, at + 8)
                    start = (base + at + 8 + field) & 0xFFFFFFFF
                else:
                    (start,) = struct.unpack_from("<I", data, at + 8)
                (size,) = struct.unpack_from("<I", data, at + 12)
                if not (text_start <= start and start + size <= text_end):
                    return (f"frame record at {at:#x}: code {start:#x}+{size:#x} outside .text "
                            f"{text_start:#x}..{text_end:#x}")
                frames += 1
        except (ValueError, IndexError) as error:
            return f"record at {at:#x}: {error}"
        at = end
    if frames == 0:
        return "no frame record before the ending zero"
    print(f"unwind_list: {path}: {len(commons)} common and {frames} frame records, "
          f"ending zero at {at:#x} of {len(data)} bytes")
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    failure = check(sys.argv[1])
    if failure:
        print(f"FAILED unwind_list: {sys.argv[1]}: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
