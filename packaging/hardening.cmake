# SPDX-License-Identifier: GPL-3.0-or-later
# The hardening flags Debian builds its packages with: the stack protector, fortified libc
# calls, format-string checks, and the GOT read-only after relocation with every symbol bound
# at load time (full RELRO). Where dpkg-buildflags is present, the flags are its own for
# hardening=+all, so the build follows the distribution it runs on; elsewhere, Debian 12's.
# Executables are position-independent either way. The optimisation and debug flags stay the
# build type's.
set(tavrik_hardening_compile -fstack-protector-strong -Wformat -Werror=format-security)
set(tavrik_hardening_fortify _FORTIFY_SOURCE=2)
set(tavrik_hardening_link -Wl,-z,relro -Wl,-z,now)

find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
mark_as_advanced(DPKG_BUILDFLAGS_EXECUTABLE)
if(DPKG_BUILDFLAGS_EXECUTABLE)
  foreach(kind CXXFLAGS CPPFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
        ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
      OUTPUT_VARIABLE flags RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      message(WARNING "dpkg-buildflags --get ${kind} failed; using Debian 12's hardening flags")
      break()
    endif()
    separate_arguments(flags_${kind} UNIX_COMMAND "${flags}")
  endforeach()
  if(status EQUAL 0)
    list(FILTER flags_CXXFLAGS INCLUDE REGEX
      "^-(fstack-protector|fstack-clash-protection|fcf-protection|Wformat|Werror=format)")
    list(FILTER flags_CPPFLAGS INCLUDE REGEX "^-D_FORTIFY_SOURCE=")
    list(TRANSFORM flags_CPPFLAGS REPLACE "^-D" "")
    list(FILTER flags_LDFLAGS INCLUDE REGEX "^-Wl,-z,")
    set(tavrik_hardening_compile ${flags_CXXFLAGS})
    set(tavrik_hardening_fortify ${flags_CPPFLAGS})
    set(tavrik_hardening_link ${flags_LDFLAGS})
  endif()
endif()

add_compile_options(${tavrik_hardening_compile})
# Fortification needs the optimiser: not in Debug builds.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:${tavrik_hardening_fortify}>)
add_link_options(${tavrik_hardening_link})
# Every object is compiled position-independent (-fPIC, in the top-level CMakeLists.txt) and
# the executables are linked as PIEs.
add_link_options(-pie)
list(JOIN tavrik_hardening_compile " " compile)
list(JOIN tavrik_hardening_link " " link)
message(STATUS "Hardening: ${compile} -D${tavrik_hardening_fortify} ${link}, PIE")
