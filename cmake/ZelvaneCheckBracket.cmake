# _zelvane_bracket(<out> <text>): <text> as a bracket argument that holds any
# text unchanged, semicolons and quotes included. Shared by
# ZelvaneCheckDiscover.cmake (configure time) and
# ZelvaneCheckDiscoverScript.cmake (after each build); installed beside them.
include_guard(GLOBAL)

function(_zelvane_bracket out text)
  set(equals "=")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()
