# The translation table and the message set are data files here; they are turned into C++ at
# build time so the program reads no file at run time.

set(l10n_dir ${CMAKE_CURRENT_SOURCE_DIR}/l10n)
set(l10n_out ${QUORVI_GENERATED_DIR}/l10n)
file(MAKE_DIRECTORY ${l10n_out})

add_custom_command(
  OUTPUT ${l10n_out}/translation_rows.cpp
  COMMAND ${CMAKE_COMMAND} -DKIND=translations -DINPUT=${l10n_dir}/translations.json
          -DOUTPUT=${l10n_out}/translation_rows.cpp -P ${l10n_dir}/embed_texts.cmake
  DEPENDS ${l10n_dir}/translations.json ${l10n_dir}/embed_texts.cmake
  COMMENT "Embedding the translation table"
  VERBATIM)

add_custom_command(
  OUTPUT ${l10n_out}/app_localizations_messages.h ${l10n_out}/app_localizations_messages.cpp
  COMMAND ${CMAKE_COMMAND} -DKIND=messages -DINPUT=${l10n_dir}/app_localizations.json
          -DHEADER=${l10n_out}/app_localizations_messages.h
          -DOUTPUT=${l10n_out}/app_localizations_messages.cpp -P ${l10n_dir}/embed_texts.cmake
  DEPENDS ${l10n_dir}/app_localizations.json ${l10n_dir}/embed_texts.cmake
  COMMENT "Embedding the message set"
  VERBATIM)

# The generated header is included by app_localizations.h, which other targets include too:
# a target of its own makes everything that links appbase wait for it.
add_custom_target(l10n_generated DEPENDS
  ${l10n_out}/translation_rows.cpp
  ${l10n_out}/app_localizations_messages.h
  ${l10n_out}/app_localizations_messages.cpp)
add_dependencies(appbase l10n_generated)

target_sources(appbase PRIVATE
  ${l10n_out}/translation_rows.cpp
  ${l10n_out}/app_localizations_messages.h
  ${l10n_out}/app_localizations_messages.cpp)
set_source_files_properties(
  ${l10n_out}/translation_rows.cpp
  ${l10n_out}/app_localizations_messages.h
  ${l10n_out}/app_localizations_messages.cpp
  PROPERTIES SKIP_AUTOGEN ON)
