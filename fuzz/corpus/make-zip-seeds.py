#!/usr/bin/env python3
# Writes the seed archives of the ZIP extraction fuzz target into zip/: the shapes the updater meets
# (installer at the top, folders, "./" names, stored and deflated entries) and the refused ones
# ("..", absolute names, drive letters, symbolic links).
import hashlib
import io
import os
import stat
import zipfile

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'zip')
os.makedirs(here, exist_ok=True)


def archive(entries, compression=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w', compression) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
            info.compress_type = compression
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            z.writestr(info, data)
    return buffer.getvalue()


seeds = [
    archive([('Velquor_1.2.0_x64-setup.exe', b'MZ installer', None)]),
    archive([('app/', b'', None), ('app/readme.txt', b'text', None), ('setup.msi', b'msi', None)],
            zipfile.ZIP_STORED),
    archive([('./setup.exe', b'MZ', None), ('./docs/a.txt', b'a', None)]),
    archive([('x.exe/', b'', None), ('x.exe/inner', b'i', None)]),
    archive([('../evil.txt', b'evil', None)]),
    archive([('/tmp/evil.txt', b'evil', None)]),
    archive([('C:evil.txt', b'evil', None), ('a\\..\\..\\b.txt', b'b', None)]),
    archive([('link', b'/etc', stat.S_IFLNK | 0o777), ('link/x', b'x', None)]),
    archive([('dir//sub\\file.exe', b'MZ', 0o100644)]),
]
for data in seeds:
    with open(os.path.join(here, 'seed-' + hashlib.sha1(data).hexdigest()[:16]), 'wb') as out:
        out.write(data)
