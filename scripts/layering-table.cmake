# Reads the table of libraries exactly as the build reads it, with tv_library recording each line instead of
# making a library: one line per library into OUT, "name|folder|excluded sub-folders|DEPS".
#   cmake -DTABLE=cmake/Libraries.cmake -DOUT=file -P scripts/layering-table.cmake
file(WRITE "${OUT}" "")
function(tv_library name dir)
  cmake_parse_arguments(arg "" "" "EXCLUDE;DEPS" ${ARGN})
  string(JOIN " " excluded ${arg_EXCLUDE})
  string(JOIN " " deps ${arg_DEPS})
  file(APPEND "${OUT}" "${name}|${dir}|${excluded}|${deps}\n")
endfunction()
include("${TABLE}")
