# Turns each snippet file into a C++ byte array, so the module writes exactly
# the bytes the file holds (trailing spaces and final line breaks included).
set(content "// Generated from installer/snippets; do not edit.\n")
foreach(stem code1 code2 code3 code4)
  set(input ${SNIPPET_DIR}/${stem}.txt)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND content "inline constexpr char snippet_${stem}[] = {${bytes} '\\0'};\n")
  string(APPEND content "inline constexpr Py_ssize_t snippet_${stem}_size = ${size};\n")
endforeach()
file(WRITE ${OUTPUT} "${content}")
