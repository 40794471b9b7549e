# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files before they are
# packed: gzips every manual page, as Debian keeps them (gzip -9n: no name or
# time stamp in the file, so that two builds give the same bytes).
find_program(KELVO_GZIP gzip REQUIRED)
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
foreach(page IN LISTS pages)
  if(page MATCHES "/share/man/")
    execute_process(COMMAND ${KELVO_GZIP} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
