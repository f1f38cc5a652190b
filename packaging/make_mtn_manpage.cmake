# cmake -DHELP2MAN=... -DPROGRAM=<built mtn> -DINCLUDE=<.h2m> -DOUT=<page> -P make_mtn_manpage.cmake
# The page is made from mtn's own --help and --version, called by its name on the PATH, tarnwick-mtn,
# which it then names itself by.
set(called ${OUT}.bin/tarnwick-mtn)
file(REMOVE_RECURSE ${OUT}.bin)
file(MAKE_DIRECTORY ${OUT}.bin)
file(CREATE_LINK ${PROGRAM} ${called} SYMBOLIC)
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --include=${INCLUDE} --output=${OUT}.part
          ${called}
  RESULT_VARIABLE result)
file(REMOVE_RECURSE ${OUT}.bin)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
file(READ ${OUT}.part page)
# The footer keeps the version from --version, without the libraries' versions that overflow it.
string(REGEX REPLACE "\n\\.TH ([^ ]+) \"1\" \"([^\"]*)\" \"tarnwick-mtn ([^ \"]+)[^\"]*\""
       "\n.TH \\1 \"1\" \"\\2\" \"Tarnwick Software \\3\"" page "${page}")
if(NOT page MATCHES "\n\\.TH TARNWICK-MTN \"1\" \"[^\"]*\" \"Tarnwick Software [0-9]")
  message(FATAL_ERROR "help2man's title line was not understood")
endif()
file(WRITE ${OUT} "${page}")
file(REMOVE ${OUT}.part)
