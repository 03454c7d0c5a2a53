"""What the tests (and the benchmarks) share: the fake host and its hostile
answers, the fake clock, the hosts made of C callables, the spin sources, the
leak checker, the plain-Python references, the fresh interpreter
(fresh_python.py) and the command-line helpers.

tests/conftest.py puts tests/ and host/ on sys.path and holds the shared
fixtures. Every check made with the leak checker lives in tests/test_leaks.py.
"""
