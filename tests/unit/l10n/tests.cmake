# The system's language as the environment gives it: the locale tests once more under a Chinese
# (Taiwan) and a French environment.
foreach(variant "zh_TW.UTF-8;zh" "fr_FR.UTF-8;fr")
  list(GET variant 0 lang)
  list(GET variant 1 code)
  add_test(NAME tst_locale_controller_system_${code}
           COMMAND tst_locale_controller systemLanguageFromEnvironment)
  set_tests_properties(tst_locale_controller_system_${code} PROPERTIES
    LABELS unit
    TIMEOUT 60
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=${lang};LC_ALL=;LC_MESSAGES=;LANGUAGE=;QUORVI_EXPECT_SYSTEM_LANGUAGE=${code}")
endforeach()

# The build-time check of the table: the generator must refuse a duplicate key.
target_compile_definitions(tst_translation_table PRIVATE
  QUORVI_CMAKE_COMMAND="${CMAKE_COMMAND}"
  QUORVI_EMBED_TEXTS_SCRIPT="${PROJECT_SOURCE_DIR}/src/app/l10n/embed_texts.cmake"
  QUORVI_TRANSLATIONS_FILE="${PROJECT_SOURCE_DIR}/src/app/l10n/translations.json")
target_compile_definitions(tst_translation_table PRIVATE QUORVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}/src")
