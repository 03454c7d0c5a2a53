"""Telling a run whose process still lives from one whose process died without a
word (SIGKILL, a power cut): its journal row keeps the process id, the machine
and a token of the process's start, which a process that later got the same id
does not share.
"""

from __future__ import annotations

import os
import socket

STILL_ACTIVE = 259  # GetExitCodeProcess of a process that has not ended


def _linux_token(pid: int) -> str | None:
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            fields = stat.read().rsplit(b")", 1)[1].split()
        with open("/proc/sys/kernel/random/boot_id") as boot:
            boot_id = boot.read().strip()
    except (OSError, IndexError):
        return None
    if fields[0] in (b"Z", b"X"):  # ended, only not yet waited for by its parent
        return None
    # Field 22 of stat, the start in clock ticks since boot; the boot id covers a restart.
    return f"{boot_id}:{fields[19].decode()}"


def _windows_token(pid: int) -> str | None:
    import ctypes
    from ctypes import wintypes

    kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    kernel32.OpenProcess.argtypes = [wintypes.DWORD, wintypes.BOOL, wintypes.DWORD]
    kernel32.OpenProcess.restype = wintypes.HANDLE
    kernel32.GetExitCodeProcess.argtypes = [wintypes.HANDLE, ctypes.POINTER(wintypes.DWORD)]
    kernel32.GetProcessTimes.argtypes = [wintypes.HANDLE] + [ctypes.POINTER(wintypes.FILETIME)] * 4
    kernel32.CloseHandle.argtypes = [wintypes.HANDLE]
    handle = kernel32.OpenProcess(0x1000, False, pid)  # PROCESS_QUERY_LIMITED_INFORMATION
    if not handle:
        return None
    try:
        code = wintypes.DWORD()
        if (
            not kernel32.GetExitCodeProcess(handle, ctypes.byref(code))
            or code.value != STILL_ACTIVE
        ):
            return None
        times = [wintypes.FILETIME() for _ in range(4)]
        if not kernel32.GetProcessTimes(handle, *map(ctypes.byref, times)):
            return None
        created = times[0]
        return str((created.dwHighDateTime << 32) | created.dwLowDateTime)
    finally:
        kernel32.CloseHandle(handle)


def start_token(pid: int) -> str | None:
    """A text that names the process with this id from its start to its end;
    None when there is no such process (or it cannot be looked at)."""
    try:
        if os.name == "nt":
            return _windows_token(pid)
        if os.path.isdir("/proc/self"):
            return _linux_token(pid)
        os.kill(pid, 0)
        return "alive"  # no start time here: the process id alone
    except (OSError, ValueError, AttributeError):
        return None


def this_process() -> dict:
    """The journal fields that identify the running process."""
    pid = os.getpid()
    return {"pid": pid, "host": socket.gethostname(), "process_started": start_token(pid)}


def process_gone(row: dict) -> bool:
    """Whether the process that made this "running" row has ended. A row of
    another machine cannot be checked and counts as live; a row without a
    process id comes from a tool that kept none, whose run never ended."""
    if row.get("pid") is None:
        return True
    if row.get("host") != socket.gethostname():
        return False
    token = start_token(row["pid"])
    return token is None or (
        row.get("process_started") is not None and token != row["process_started"]
    )
