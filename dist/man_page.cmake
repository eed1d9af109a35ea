# Writes a man page for loomstep-cli from its own --help text, so the two never disagree.
# cmake -DCLI=path/to/loomstep-cli -DOUT=loomstep-cli.1 -DVERSION=x.y.z -P man_page.cmake
execute_process(COMMAND "${CLI}" --help OUTPUT_VARIABLE HELP RESULT_VARIABLE RC)
if(NOT RC EQUAL 0)
  message(FATAL_ERROR "loomstep-cli --help failed: ${RC}")
endif()
# roff: a backslash is written \e, and a line may not start with a dot or an apostrophe.
string(REPLACE "\\" "\\e" HELP "${HELP}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" HELP "${HELP}")
string(TIMESTAMP TODAY "%Y-%m-%d" UTC)
file(WRITE "${OUT}"
".TH LOOMSTEP-CLI 1 \"${TODAY}\" \"Loomstep ${VERSION}\" \"User Commands\"\n"
".SH NAME\n"
"loomstep-cli \\- batch tool for animated GIF images, on the libraries of the Loomstep editor\n"
".SH SYNOPSIS\n"
".B loomstep-cli\n"
".I COMMAND\n"
".RI [ ARGS ]\n"
".SH DESCRIPTION\n"
".nf\n"
"${HELP}"
".fi\n"
".SH SEE ALSO\n"
".BR loomstep (1)\n")
