"""Writing a file whole, the one way every output of the tool is written (results, exports,
charts, forms): into a temporary file beside it, then renamed over it, so that a reader (a
run waiting for its form, another analysis writing the same name) never finds half a
file, and a failed write leaves the old file as it was. The temporary file is opened as
any new file is, so the result gets the user's usual permissions."""
from __future__ import annotations

import os
import time
import uuid
from pathlib import Path

REPLACE_ATTEMPTS = 50
REPLACE_PAUSE = 0.02  # seconds


def write_whole(path, content: str | bytes) -> Path:
    path = Path(path)
    temporary = path.with_name(f".{path.name}-{uuid.uuid4().hex}.part")
    data = content if isinstance(content, bytes) else content.encode("utf-8")
    try:
        with open(temporary, "xb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())  # a power cut must not leave the new name on no data
        _replace(temporary, path)
    except BaseException:
        temporary.unlink(missing_ok=True)
        raise
    return path


def _replace(temporary: Path, path: Path) -> None:
    for attempt in range(REPLACE_ATTEMPTS):
        try:
            os.replace(temporary, path)
            return
        except PermissionError:  # Windows: a reader has the file open this moment
            if os.name != "nt" or attempt == REPLACE_ATTEMPTS - 1:
                raise
            time.sleep(REPLACE_PAUSE)
