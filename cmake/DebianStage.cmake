# Run by CPack on the files of the package before they are packed (in
# CPACK_TEMPORARY_INSTALL_DIRECTORY): the program loses the compilers'
# .comment section, which Debian's strip drops too, and the package gets
# lintian's overrides of what it reports by design.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/vorpex")
find_program(VORPEX_OBJCOPY NAMES objcopy)
foreach(program IN LISTS programs)
  if(VORPEX_OBJCOPY)
    execute_process(COMMAND ${VORPEX_OBJCOPY} --remove-section=.comment ${program} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  # The revocation reason's text of RFC 4880's classic listing is
  # "Key is superceded", as the listing has always written it.
  get_filename_component(prefix "${program}" DIRECTORY)
  get_filename_component(prefix "${prefix}" DIRECTORY)
  file(WRITE "${prefix}/share/lintian/overrides/vorpex"
       "# The classic listing's text of revocation reason 1 is \"Key is superceded\".\n"
       "vorpex: spelling-error-in-binary superceded superseded [usr/bin/vorpex]\n")
endforeach()
