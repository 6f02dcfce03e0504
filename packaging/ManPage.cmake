# Writes the manual page of tarvell-cli from its own --help texts, so the page says what the
# tool says: help2man makes the page from the tool's help, and each command's help becomes a
# section of it. Run with cmake -P; CLI, HELP2MAN, VERSION and OUT are given with -D.
foreach(var CLI HELP2MAN VERSION OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ManPage.cmake: ${var} not given")
  endif()
endforeach()

# The help is plain text: escape what troff would read as its own (backslashes, a leading dot
# or quote, hyphens meant as minus signs); blocks keep their line breaks and columns.
function(troff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(troff_block text out)
  troff_escape("${text}" text)
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE tool_help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed: ${rc}")
endif()
# The tool's help: a usage line, an introduction, the command table ("  name summary" lines
# after "Commands:") and closing lines. The description is written here rather than left to
# help2man, which takes a name filling its column for part of the summary.
if(NOT tool_help MATCHES "^[^\n]*\n\n(.*)\n\nCommands:\n((  [^\n]+\n)+)\n(.*)$")
  message(FATAL_ERROR "the help of ${CLI} has no command table")
endif()
set(intro "${CMAKE_MATCH_1}\n")
set(table "${CMAKE_MATCH_2}")
set(closing "${CMAKE_MATCH_4}")
troff_escape("${intro}" intro)
troff_escape("${closing}" closing)
set(description "[=DESCRIPTION]\n${intro}.SS Commands\n")
set(names)
string(REGEX MATCHALL "  [a-z]+ +[^\n]+" rows "${table}")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^  ([a-z]+) +(.+)$" row "${row}")
  troff_escape("${CMAKE_MATCH_2}" summary)
  string(APPEND description ".TP\n.B ${CMAKE_MATCH_1}\n${summary}\n")
  list(APPEND names ${CMAKE_MATCH_1})
endforeach()
string(APPEND description ".PP\n${closing}")

set(include "${description}[COMMANDS]\n")
foreach(name IN LISTS names)
  execute_process(COMMAND ${CLI} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CLI} ${name} --help failed: ${rc}")
  endif()
  troff_block("${help}" block)
  string(APPEND include ".SS ${name}\n${block}")
endforeach()
string(APPEND include "[FILES]\n"
  "The word command loads the report library libFerrox.so from lib/tarvell beside the folder\n"
  "of the tarvell\\-cli executable.\n"
  "[SEE ALSO]\n.BR tarvell (1)\n")
get_filename_component(dir "${OUT}" DIRECTORY)
set(include_file "${dir}/tarvell-cli.h2m")
file(WRITE "${include_file}" "${include}")

set(page "${dir}/tarvell-cli.1")
execute_process(
  COMMAND ${HELP2MAN} --no-info --version-string=${VERSION} --include=${include_file}
          "--name=measurement files of the post embedded-depth tester" --section=1
          --output=${page} ${CLI}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${CLI}: ${rc}")
endif()
# Compressed as Debian installs manual pages, without a time stamp so the bytes are repeatable.
execute_process(COMMAND gzip -9nc ${page} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page}: ${rc}")
endif()
