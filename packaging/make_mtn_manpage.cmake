# cmake -DHELP2MAN=... -DPROGRAM=<built mtn> -DINCLUDE=<.h2m> -DOUT=<page> -P make_mtn_manpage.cmake
# The page is made from mtn's own --help and --version. It is installed as tarnwick-mtn, the name on the
# PATH, which the include file's NAME section gives it.
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --include=${INCLUDE} --output=${OUT}.part
          ${PROGRAM}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
file(READ ${OUT}.part page)
# The footer keeps the version from --version, without the libraries' versions that overflow it.
string(REGEX REPLACE "\n\\.TH ([^ ]+) \"1\" \"([^\"]*)\" \"mtn ([^ \"]+)[^\"]*\""
       "\n.TH \\1 \"1\" \"\\2\" \"Tarnwick Software \\3\"" page "${page}")
if(NOT page MATCHES "\n\\.TH TARNWICK-MTN \"1\" \"[^\"]*\" \"Tarnwick Software [0-9]")
  message(FATAL_ERROR "help2man's title line was not understood")
endif()
file(WRITE ${OUT} "${page}")
file(REMOVE ${OUT}.part)
