# Debian's hardening flags, for the program and the code it links (the
# kelvo_hardening target): stack protector, format checks, _FORTIFY_SOURCE,
# position-independent executables, and relocations read-only and bound at
# start (-z relro -z now). Included by the top-level CMakeLists.txt before the
# targets.
#
# dpkg-buildflags (dpkg-dev) is asked where it is installed, with every
# hardening feature on, so that the build follows Debian's defaults as they
# change; its -g and -O levels are dropped (the build type sets those) and so
# is its -ffile-prefix-map, which names the directory it was run in.

set(kelvo_hardening_compile -fstack-protector-strong -Wformat -Werror=format-security)
set(kelvo_hardening_defines -Wdate-time -D_FORTIFY_SOURCE=2)
set(kelvo_hardening_link -Wl,-z,relro -Wl,-z,now)

find_program(KELVO_DPKG_BUILDFLAGS dpkg-buildflags)
if(KELVO_DPKG_BUILDFLAGS)
  function(kelvo_buildflags variable out)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${KELVO_DPKG_BUILDFLAGS} --get ${variable}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O)|^-ffile-prefix-map=")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  kelvo_buildflags(CXXFLAGS kelvo_hardening_compile)
  kelvo_buildflags(CPPFLAGS kelvo_hardening_defines)
  kelvo_buildflags(LDFLAGS kelvo_hardening_link)
endif()

add_library(kelvo_hardening INTERFACE)
target_compile_options(kelvo_hardening INTERFACE ${kelvo_hardening_compile})
# glibc warns that _FORTIFY_SOURCE does nothing without optimisation.
foreach(flag IN LISTS kelvo_hardening_defines)
  target_compile_options(kelvo_hardening INTERFACE "$<$<NOT:$<CONFIG:Debug>>:${flag}>")
endforeach()
target_link_options(kelvo_hardening INTERFACE ${kelvo_hardening_link})

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
