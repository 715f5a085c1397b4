# SPDX-License-Identifier: GPL-3.0-or-later
# Fills in a manual page's generated sections: the line `.\" GENERATED SECTIONS` of IN is
# replaced by what `CTL man-sections` prints (the everyday subcommands and every command's
# arguments with their allowed values, from tavrikctl's own tables), written to OUT.
execute_process(COMMAND ${CTL} man-sections OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CTL} man-sections failed: ${status}")
endif()
file(READ ${IN} text)
string(REPLACE ".\\\" GENERATED SECTIONS\n" "${sections}" text "${text}")
file(WRITE ${OUT} "${text}")
