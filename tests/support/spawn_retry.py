"""Under Wine a busy machine now and then fails CreateProcess with
ERROR_INTERNAL_ERROR (WinError 1359) before the child exists; starting it again
works. Nothing ran, so trying again changes nothing a test checks."""

import subprocess
import sys
import time

ERROR_INTERNAL_ERROR = 1359
ATTEMPTS = 5


def retry_process_creation():
    """Makes every subprocess.Popen of this test process try again on that error (Windows only)."""
    if sys.platform != "win32" or getattr(subprocess.Popen, "_retries_creation", False):
        return
    first_init = subprocess.Popen.__init__

    # The whole of __init__ again: a failed creation has already closed the
    # pipes it made for the child, so the next try needs new ones.
    def init_again_on_internal_error(self, *args, **kwargs):
        for attempt in range(ATTEMPTS):
            try:
                return first_init(self, *args, **kwargs)
            except OSError as error:
                if (
                    getattr(error, "winerror", None) != ERROR_INTERNAL_ERROR
                    or attempt == ATTEMPTS - 1
                ):
                    raise
                time.sleep(0.2 * (attempt + 1))

    subprocess.Popen.__init__ = init_again_on_internal_error
    subprocess.Popen._retries_creation = True
