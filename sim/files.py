"""Writing a result file whole: into a temporary file beside it, then renamed over it, so
that a reader (or another analysis writing the same name) never finds half a file. The
temporary file is opened as any new file is, so the result gets the user's usual
permissions."""
from __future__ import annotations

import os
import uuid
from pathlib import Path


def write_whole(path, content: str | bytes) -> Path:
    path = Path(path)
    temporary = path.with_name(f".{path.name}-{uuid.uuid4().hex}.part")
    try:
        if isinstance(content, bytes):
            with open(temporary, "xb") as file:
                file.write(content)
        else:
            with open(temporary, "x", encoding="utf-8", newline="") as file:
                file.write(content)
        os.replace(temporary, path)
    except BaseException:
        temporary.unlink(missing_ok=True)
        raise
    return path
