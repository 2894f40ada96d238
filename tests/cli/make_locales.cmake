# Generates the Russian locales the locale tests of sarvik-check run in, into DIR, once; a
# locale that cannot be generated is left out and its tests are skipped, naming it.
foreach(charmap UTF-8 CP1251 KOI8-R IBM866)
  if(NOT EXISTS "${DIR}/ru_RU.${charmap}")
    file(MAKE_DIRECTORY "${DIR}")
    execute_process(COMMAND localedef -i ru_RU -f ${charmap} "${DIR}/ru_RU.${charmap}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(NOT EXISTS "${DIR}/ru_RU.${charmap}")
      message(WARNING "could not generate ru_RU.${charmap} (localedef: ${result})")
    endif()
  endif()
endforeach()
