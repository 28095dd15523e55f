# The man page renders without a single warning, and names this version.
find_program(GROFF groff)
if(GROFF)
  add_test(NAME man_page_lint
           COMMAND sh -c "out=$(${GROFF} -man -ww -z '${PROJECT_SOURCE_DIR}/docs/vorpex.1' 2>&1); test -z \"$out\" || { echo \"$out\"; exit 1; }")
endif()
add_test(NAME man_page_version
         COMMAND grep -q "^\\.TH VORPEX 1 .* \"vorpex ${PROJECT_VERSION}\"" ${PROJECT_SOURCE_DIR}/docs/vorpex.1)

# The bash and zsh completions offer exactly the options of --help.
find_program(VORPEX_BASH bash)
if(VORPEX_BASH)
  add_test(NAME completions_offer_the_options
           COMMAND ${VORPEX_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/completions.sh $<TARGET_FILE:vorpex>
                   ${PROJECT_SOURCE_DIR}/docs/completions)
endif()
