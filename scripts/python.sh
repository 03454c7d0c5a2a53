# Sourced by the scripts (from the repository root): the Python the suite runs
# under and its virtual environment. By default pyenv's 3.12.1 (or python3.12
# on the PATH) in .venv; QUINDLE_PYTHON=3.13.0 picks another version, with an
# environment of its own (.venv-3.13.0), so both can be kept side by side.

QUINDLE_PYTHON_VERSION="${QUINDLE_PYTHON:-3.12.1}"
if [ -n "${QUINDLE_PYTHON:-}" ]; then
  QUINDLE_VENV=".venv-$QUINDLE_PYTHON"
else
  QUINDLE_VENV=.venv
fi

# Prints the interpreter to make the environment from: pyenv's exact version,
# else python3.X on the PATH.
quindle_base_python() {
  local minor
  minor="$(echo "$QUINDLE_PYTHON_VERSION" | cut -d. -f1,2)"
  if command -v pyenv >/dev/null 2>&1 &&
      PYENV_VERSION="$QUINDLE_PYTHON_VERSION" pyenv which python >/dev/null 2>&1; then
    PYENV_VERSION="$QUINDLE_PYTHON_VERSION" pyenv which python
  elif command -v "python$minor" >/dev/null 2>&1; then
    command -v "python$minor"
  else
    echo "Python $minor is needed (pyenv $QUINDLE_PYTHON_VERSION or python$minor on PATH)" >&2
    return 1
  fi
}
