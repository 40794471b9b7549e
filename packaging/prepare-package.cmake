# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files before they are
# packed, to make them what a Debian package holds:
# - every manual page and the changelog gzipped (gzip -9n: no name or time
#   stamp in the file, so that two builds give the same bytes);
# - the programs stripped as dh_strip strips them: the symbols nothing links
#   against and the .comment and .note sections, which say only which
#   compiler built the file.
find_program(KELVO_GZIP gzip REQUIRED)
find_program(KELVO_STRIP NAMES strip REQUIRED)

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE pages "${root}/*.1")
file(GLOB_RECURSE changelogs "${root}/*/share/doc/*/changelog")
foreach(file IN LISTS pages changelogs)
  if(file MATCHES "/share/(man|doc)/")
    execute_process(COMMAND ${KELVO_GZIP} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

file(GLOB_RECURSE programs "${root}/*/bin/kelvo")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${KELVO_STRIP} --remove-section=.comment --remove-section=.note
                          --strip-unneeded ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
