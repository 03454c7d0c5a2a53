# The Windows CPython for a cross build from Linux. It cannot run here, so
# FindPython gets its parts by hand:
#   QUINDLE_WINDOWS_PYTHON  a folder holding python3XY.dll (python.org's
#                           embeddable distribution, which has no headers and
#                           no import library);
#   QUINDLE_PYTHON_HEADERS  the Include folder of any CPython of the same
#                           minor version: those headers are the same on every
#                           platform except pyconfig.h, which is our own.
set(QUINDLE_WINDOWS_PYTHON "" CACHE PATH "Folder holding the Windows python3XY.dll")
set(QUINDLE_PYTHON_HEADERS "" CACHE PATH "Include folder of a CPython of the same version")
foreach(setting QUINDLE_WINDOWS_PYTHON QUINDLE_PYTHON_HEADERS)
  if(NOT IS_DIRECTORY "${${setting}}")
    message(FATAL_ERROR "A Windows cross build needs -D${setting}=<folder> (see cmake/windows-python.cmake)")
  endif()
endforeach()

file(STRINGS "${QUINDLE_PYTHON_HEADERS}/patchlevel.h" version_lines
     REGEX "^#define PY_(MAJOR|MINOR)_VERSION[ \t]+[0-9]+")
string(REGEX REPLACE ".*PY_MAJOR_VERSION[ \t]+([0-9]+).*" "\\1" python_major "${version_lines}")
string(REGEX REPLACE ".*PY_MINOR_VERSION[ \t]+([0-9]+).*" "\\1" python_minor "${version_lines}")
set(python_dll "${QUINDLE_WINDOWS_PYTHON}/python${python_major}${python_minor}.dll")
if(NOT EXISTS "${python_dll}")
  message(FATAL_ERROR "The headers are Python ${python_major}.${python_minor}, but ${python_dll} is missing")
endif()

set(windows_python_dir "${CMAKE_BINARY_DIR}/windows-python")

# The headers with our pyconfig.h in place of the build machine's: Python.h
# includes "pyconfig.h" from its own folder first, so a copy is needed.
file(COPY "${QUINDLE_PYTHON_HEADERS}/" DESTINATION "${windows_python_dir}/include"
     PATTERN pyconfig.h EXCLUDE)
configure_file("${CMAKE_CURRENT_LIST_DIR}/windows/pyconfig.h"
               "${windows_python_dir}/include/pyconfig.h" COPYONLY)

# The import library, from the names the DLL exports.
find_program(QUINDLE_GENDEF gendef REQUIRED)
find_program(QUINDLE_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
get_filename_component(python_dll_name "${python_dll}" NAME)
get_filename_component(python_dll_stem "${python_dll}" NAME_WE)
set(python_def "${windows_python_dir}/${python_dll_stem}.def")
set(python_import_library "${windows_python_dir}/lib${python_dll_name}.a")
if("${python_dll}" IS_NEWER_THAN "${python_import_library}")
  execute_process(COMMAND "${QUINDLE_GENDEF}" - "${python_dll}"
                  OUTPUT_FILE "${python_def}" RESULT_VARIABLE gendef_failed
                  ERROR_QUIET)
  if(gendef_failed)
    message(FATAL_ERROR "gendef could not read the exports of ${python_dll}")
  endif()
  execute_process(COMMAND "${QUINDLE_DLLTOOL}" --input-def "${python_def}"
                          --dllname "${python_dll_name}"
                          --output-lib "${python_import_library}"
                  RESULT_VARIABLE dlltool_failed)
  if(dlltool_failed)
    message(FATAL_ERROR "dlltool could not make ${python_import_library}")
  endif()
endif()

# The DLL beside its import library, where FindPython looks for the runtime
# part; found, it makes Python::Module a shared library. (Taken for a static
# one, the backport of FindPython that scikit-build-core brings to CMake before
# 3.26 links the build machine's -ldl -lm as well.) The toolchain's find root
# would hide the folder.
configure_file("${python_dll}" "${windows_python_dir}/${python_dll_name}" COPYONLY)
list(APPEND CMAKE_FIND_ROOT_PATH "${windows_python_dir}")
set(Python_INCLUDE_DIR "${windows_python_dir}/include" CACHE PATH "" FORCE)
set(Python_LIBRARY "${python_import_library}" CACHE FILEPATH "" FORCE)
find_package(Python "${python_major}.${python_minor}" EXACT REQUIRED COMPONENTS Development.Module)
# Windows' sysconfig has no SOABI; this is the tag of EXT_SUFFIX there.
set(Python_SOABI "cp${python_major}${python_minor}-win_amd64")

add_library(python_abi_check OBJECT "${CMAKE_CURRENT_LIST_DIR}/windows/python_abi_check.cpp")
target_link_libraries(python_abi_check PRIVATE Python::Module)
quindle_warnings(python_abi_check)
