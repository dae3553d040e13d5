# Runs mklanguages --check on copies of the language files, each with one fault put in, and fails unless the
# check refuses every copy and names the fault.
#   cmake -DMKLANGUAGES=<program> -DSOURCE=<source tree> -DWORK=<scratch folder> -P LanguageFaults.cmake
# Each case: the file, the text replaced, its replacement, and what the check must say.
set(cases
  "Portuguese|31:Confirmar\n|31:Submit\n|window 31 line 655 is English: Submit"
  "German|888:Die Datei %1 |888:Die Datei |message 888 does not keep the placeholders"
  "French|puis cliquez sur Valider.|puis cliquez sur Soumettre.|message 410 does not name \"Valider\"")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 language)
  list(GET parts 1 from)
  list(GET parts 2 to)
  list(GET parts 3 expected)
  string(REPLACE "\\n" "\n" from "${from}")
  string(REPLACE "\\n" "\n" to "${to}")
  file(REMOVE_RECURSE ${WORK})
  file(COPY ${SOURCE}/languages DESTINATION ${WORK})
  file(COPY ${SOURCE}/src/core/TranslationLineCount.h DESTINATION ${WORK})
  file(READ ${WORK}/languages/${language}.txt text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${language}.txt no longer holds \"${from}\": choose another text for this case")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE ${WORK}/languages/${language}.txt "${text}")
  execute_process(COMMAND ${MKLANGUAGES} --check ${WORK}/languages ${WORK}/TranslationLineCount.h
    RESULT_VARIABLE result ERROR_VARIABLE said OUTPUT_VARIABLE out)
  if(result EQUAL 0)
    message(FATAL_ERROR "the check passed ${language}.txt with \"${to}\" in place of \"${from}\"")
  endif()
  string(FIND "${said}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\" for ${language}.txt; it said:\n${said}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
