#!/usr/bin/env python3
"""Independent PE check of the installers the builder writes.

Builds one installer with vantorell-build and reads it with pefile (a PE reader that shares no
code with the builder or the engine): a valid PE32 i386 image, the ".setup" section with its
characteristics, a consistent section table and image size, the checksum field, and the same
again after an Authenticode signature made with a throw-away certificate.

Usage: pe_check.py --builder PATH --engine PATH --variant NAME --examples DIR --work DIR
Variants: minimal, minimal-archive-in-file, minimal-volumes, minimal-archive-in-file-volumes,
full.
Exit code: 0 when every check holds, 1 when one fails, 77 when the engine or the builder is not
built.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys

try:
    import pefile
except ImportError:
    print("pe_check: the pefile module is missing (Debian package python3-pefile)")
    sys.exit(1)

SKIP = 77

# Section characteristics.
CNT_CODE = 0x00000020
CNT_INITIALIZED_DATA = 0x00000040
CNT_UNINITIALIZED_DATA = 0x00000080
MEM_EXECUTE = 0x20000000
MEM_READ = 0x40000000
MEM_WRITE = 0x80000000

# Offsets in the PE header (from the "PE\0\0" signature).
CHECKSUM_FIELD = 88
SECURITY_ENTRY = 152  # data directory 4: file offset and size of the certificate table


class Checks:
    """Counts checks; each failed one prints a line and makes the run fail."""

    def __init__(self, label):
        self.label = label
        self.passed = 0
        self.failed = 0

    def that(self, condition, what):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAILED [{self.label}] {what}")
        return condition

    def equal(self, actual, expected, what):
        return self.that(actual == expected, f"{what}: {actual!r}, expected {expected!r}")


def align_up(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def check_image(checks, data, engine):
    """Checks the structure of one installer image against the engine it was built from.

    Returns the parsed image, or None when it does not parse."""
    try:
        pe = pefile.PE(data=data)
    except pefile.PEFormatError as e:
        checks.that(False, f"pefile cannot read the image: {e}")
        return None
    checks.equal(pe.get_warnings(), [], "pefile warnings")
    checks.equal(pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"], "machine")
    checks.equal(pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE, "optional header magic")
    checks.that(pe.FILE_HEADER.Characteristics & 0x0002, "the image is marked executable")
    checks.that(not pe.FILE_HEADER.Characteristics & 0x2000, "the image is not a DLL")

    opt = pe.OPTIONAL_HEADER
    file_alignment = opt.FileAlignment
    section_alignment = opt.SectionAlignment
    sections = pe.sections
    checks.equal(len(sections), pe.FILE_HEADER.NumberOfSections, "sections read")

    # The headers hold the section table, and end before the first section's data.
    table_end = (pe.DOS_HEADER.e_lfanew + 4 + 20 + pe.FILE_HEADER.SizeOfOptionalHeader +
                 40 * len(sections))
    checks.that(table_end <= opt.SizeOfHeaders,
                f"section table end {table_end} within SizeOfHeaders {opt.SizeOfHeaders}")
    checks.equal(opt.SizeOfHeaders % file_alignment, 0, "SizeOfHeaders alignment")

    # Raw data: aligned, inside the file, behind the headers, without overlap.
    ranges = []
    for s in sections:
        name = s.Name.rstrip(b"\0").decode("latin-1")
        if s.SizeOfRawData == 0:
            continue
        checks.equal(s.PointerToRawData % file_alignment, 0, f"{name} raw offset alignment")
        checks.equal(s.SizeOfRawData % file_alignment, 0, f"{name} raw size alignment")
        checks.that(s.PointerToRawData >= opt.SizeOfHeaders, f"{name} raw data behind the headers")
        checks.that(s.PointerToRawData + s.SizeOfRawData <= len(data),
                    f"{name} raw data inside the file")
        ranges.append((s.PointerToRawData, s.PointerToRawData + s.SizeOfRawData, name))
    ranges.sort()
    for (_, end, a), (start, _, b) in zip(ranges, ranges[1:]):
        checks.that(end <= start, f"raw data of {a} and {b} do not overlap")

    # Memory: the first section at the aligned end of the headers, each next one right behind
    # the one before, and the image size their aligned end.
    expected = align_up(opt.SizeOfHeaders, section_alignment)
    for s in sections:
        name = s.Name.rstrip(b"\0").decode("latin-1")
        checks.equal(s.VirtualAddress, expected, f"{name} virtual address")
        checks.that(s.Misc_VirtualSize > 0, f"{name} virtual size not zero")
        expected = align_up(s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData),
                            section_alignment)
    checks.equal(opt.SizeOfImage, expected, "SizeOfImage")

    setup = [s for s in sections if s.Name == b".setup\0\0"]
    if not checks.equal(len(setup), 1, "number of .setup sections"):
        return pe
    setup = setup[0]
    checks.that(setup is sections[-1], ".setup is the last section")
    c = setup.Characteristics
    checks.that(c & CNT_INITIALIZED_DATA and c & MEM_READ,
                f".setup is readable initialised data (0x{c:08X})")
    checks.that(not c & (CNT_CODE | CNT_UNINITIALIZED_DATA | MEM_EXECUTE | MEM_WRITE),
                f".setup is neither code nor writable nor executable (0x{c:08X})")
    checks.equal(setup.Misc_VirtualSize, setup.SizeOfRawData, ".setup virtual size")
    checks.equal(setup.SizeOfRawData % section_alignment, 0, ".setup size alignment")
    checks.equal(setup.get_data()[:4] != b"\0\0\0\0", True, ".setup starts with a payload header")

    # Against the engine: its sections are kept unchanged, one section more, and the sizes of
    # initialised data and of the image grow by the section.
    eng = pefile.PE(data=engine)
    checks.equal(len(sections), len(eng.sections) + 1, "section count against the engine")
    for mine, theirs in zip(sections, eng.sections):
        name = theirs.Name.rstrip(b"\0").decode("latin-1")
        checks.equal(mine.__pack__(), theirs.__pack__(), f"{name} header against the engine")
        checks.that(mine.get_data() == theirs.get_data(), f"{name} data against the engine")
    checks.equal(opt.SizeOfInitializedData,
                 eng.OPTIONAL_HEADER.SizeOfInitializedData + setup.SizeOfRawData,
                 "SizeOfInitializedData against the engine")
    checks.equal(opt.SizeOfImage, eng.OPTIONAL_HEADER.SizeOfImage + setup.SizeOfRawData,
                 "SizeOfImage against the engine")
    checks.equal(opt.AddressOfEntryPoint, eng.OPTIONAL_HEADER.AddressOfEntryPoint, "entry point")

    if opt.CheckSum != 0:
        checks.equal(opt.CheckSum, pe.generate_checksum(), "PE checksum")
    return pe


def check_signed(checks, signed, unsigned):
    """Checks what signing changed: the certificate table behind the unsigned bytes, a sound
    table entry, and nothing else but the checksum field."""
    pe = pefile.PE(data=signed)
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    offset, size = entry.VirtualAddress, entry.Size  # a file offset for this directory
    checks.that(offset >= len(unsigned), "the signature lies behind the unsigned bytes")
    checks.equal(offset % 8, 0, "signature offset alignment")
    checks.equal(offset + size, len(signed), "the signature ends the file")
    if size >= 8:
        length = int.from_bytes(signed[offset:offset + 4], "little")
        revision = int.from_bytes(signed[offset + 4:offset + 6], "little")
        kind = int.from_bytes(signed[offset + 6:offset + 8], "little")
        checks.that(8 < length <= size, f"certificate length {length} within the entry {size}")
        checks.equal(revision, 0x0200, "certificate revision")
        checks.equal(kind, 0x0002, "certificate type (PKCS#7)")
    checks.that(pe.OPTIONAL_HEADER.CheckSum != 0, "signing set the checksum")
    pe_offset = pe.DOS_HEADER.e_lfanew
    changed = [i for i in range(len(unsigned)) if signed[i] != unsigned[i] and
               not (pe_offset + CHECKSUM_FIELD <= i < pe_offset + CHECKSUM_FIELD + 4) and
               not (pe_offset + SECURITY_ENTRY <= i < pe_offset + SECURITY_ENTRY + 8)]
    checks.equal(changed[:4], [], "bytes changed by signing besides the checksum and the entry")
    checks.equal(signed[len(unsigned):offset].strip(b"\0"), b"",
                 "only zero padding between the unsigned bytes and the signature")


def run(command, cwd=None):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)


def project_for(variant, examples, work):
    """The project file of a variant: an example as it is, or the minimal example's files with
    another payload layout."""
    if variant == "minimal":
        return os.path.join(examples, "minimal", "project.toml")
    if variant == "full":
        return os.path.join(examples, "full", "project.toml")
    layouts = {
        "minimal-archive-in-file": "archive_in_file = true\n",
        "minimal-volumes": "volume_size = 6000\n",
        "minimal-archive-in-file-volumes": "archive_in_file = true\nvolume_size = 6000\n",
    }
    if variant not in layouts:
        raise SystemExit(f"pe_check: unknown variant {variant}")
    files = os.path.join(os.path.abspath(examples), "minimal", "files")
    # Bytes that do not pack, so that the archive outgrows the section's alignment padding.
    noise = os.path.join(work, "noise.bin")
    with open(noise, "wb") as f:
        f.write(b"".join(hashlib.sha256(str(i).encode()).digest() for i in range(512)))
    path = os.path.join(work, "project.toml")
    with open(path, "w") as f:
        f.write("[product]\nname = \"Hello\"\nversion = \"1.0\"\n\n"
                f"[[file]]\nsource = '{files}'\n\n[[file]]\nsource = '{noise}'\n\n"
                "[output]\n" + layouts[variant])
    return path


def main():
    parser = argparse.ArgumentParser()
    for option in ("--builder", "--engine", "--variant", "--examples", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if not os.path.isfile(args.engine):
        print(f"pe_check: the engine {args.engine} is not built (build the win32 preset); skipped")
        return SKIP
    if not os.path.isfile(args.builder):
        print(f"pe_check: the builder {args.builder} is not built (build the native preset); "
              "skipped")
        return SKIP
    for tool in ("openssl", "osslsigncode"):
        if shutil.which(tool) is None:
            print(f"pe_check: {tool} is missing")
            return 1

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    checks = Checks(args.variant)
    with open(args.engine, "rb") as f:
        engine = f.read()

    project = project_for(args.variant, args.examples, work)
    if not os.path.isfile(project):
        print(f"pe_check: the project {project} is not staged (build the win32 preset); skipped")
        return SKIP
    installer = os.path.join(work, "setup.exe")
    built = run([args.builder, project, "-o", installer,
                 "--engine", args.engine])
    if not checks.equal(built.returncode, 0, f"builder exit code ({built.stdout.strip()})"):
        return 1
    with open(installer, "rb") as f:
        unsigned = f.read()
    pe = check_image(checks, unsigned, engine)
    in_file = args.variant.startswith("minimal-archive-in-file")
    volumes = args.variant.endswith("volumes")
    if pe is not None and in_file:
        overlay = pe.get_overlay_data_start_offset()
        checks.that(overlay is not None, "the archive follows the last section in the file")
    if volumes:
        checks.that(os.path.isfile(os.path.join(work, "setup2.ZOV")), "a continuation volume")
    inspect = run([args.builder, "inspect", installer])
    checks.that(inspect.returncode == 0 and "engine ok" in inspect.stdout,
                f"inspect accepts the installer:\n{inspect.stdout[-600:]}")
    checks.equal("continued in volumes" in inspect.stdout, volumes,
                 "inspect names the volumes that continue the archive")

    # A throw-away certificate and an Authenticode signature.
    made = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem",
                "-out", "cert.pem", "-days", "2", "-subj", "/CN=Vantorell-Test"], cwd=work)
    if not checks.equal(made.returncode, 0, f"openssl ({made.stdout.strip()[-200:]})"):
        return 1
    signed_path = os.path.join(work, "signed.exe")
    sign = run(["osslsigncode", "sign", "-certs", "cert.pem", "-key", "key.pem", "-n", "Test",
                "-in", installer, "-out", signed_path], cwd=work)
    if not checks.equal(sign.returncode, 0, f"osslsigncode ({sign.stdout.strip()[-200:]})"):
        return 1
    with open(signed_path, "rb") as f:
        signed = f.read()
    # The signed file is still the same sound image, its checksum taken over the signature too.
    signed_checks = Checks(args.variant + ", signed")
    check_image(signed_checks, signed, engine)
    check_signed(signed_checks, signed, unsigned)
    verify = run(["osslsigncode", "verify", "-in", signed_path, "-CAfile", "cert.pem"], cwd=work)
    signed_checks.that("Signature verification: ok" in verify.stdout,
                       "osslsigncode verifies the signature")
    # The engine's own readers accept the signed file: every payload checksum holds.
    inspect = run([args.builder, "inspect", signed_path])
    signed_checks.that(inspect.returncode == 0 and "engine ok" in inspect.stdout,
                       f"inspect accepts the signed installer:\n{inspect.stdout[-600:]}")
    signed_checks.equal("continued in volumes" in inspect.stdout, volumes,
                        "inspect names the volumes that continue the signed archive")

    passed = checks.passed + signed_checks.passed
    failed = checks.failed + signed_checks.failed
    print(f"pe_check {args.variant}: {passed} passed, {failed} failed")
    if failed == 0:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
