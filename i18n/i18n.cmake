# Screen texts are data (i18n/texts/<locale>.json, one file per locale); the accessor
# classes and text tables are generated from them at build time into quarn_i18n.
set(QUARN_LOCALES en de es fr it ja ko pt ru zh) # base locale first, then AppLocale order

add_executable(quarn_i18n_gen ${CMAKE_SOURCE_DIR}/tools/i18n_gen/i18n_gen.cpp)
target_link_libraries(quarn_i18n_gen PRIVATE nlohmann_json::nlohmann_json)
# The generator runs on the build machine; it needs none of the application's flags.
set_target_properties(quarn_i18n_gen PROPERTIES AUTOMOC OFF)

set(i18n_texts)
foreach(locale ${QUARN_LOCALES})
  list(APPEND i18n_texts ${CMAKE_SOURCE_DIR}/i18n/texts/${locale}.json)
endforeach()
set(i18n_out ${CMAKE_BINARY_DIR}/generated/i18n)
set(i18n_generated
  ${i18n_out}/translation_catalog_size.h
  ${i18n_out}/translation_sections.h
  ${i18n_out}/translation_catalog_data.cpp)
# One unit per translated locale pack (every locale after the base).
list(SUBLIST QUARN_LOCALES 1 -1 translated_locales)
foreach(locale ${translated_locales})
  list(APPEND i18n_generated ${i18n_out}/strings_${locale}.cpp)
endforeach()
file(MAKE_DIRECTORY ${i18n_out})
add_custom_command(
  OUTPUT ${i18n_generated}
  COMMAND quarn_i18n_gen ${CMAKE_SOURCE_DIR}/i18n/texts ${i18n_out} ${QUARN_LOCALES}
  DEPENDS quarn_i18n_gen ${i18n_texts}
  COMMENT "Generating the translation accessors"
  VERBATIM)
set_source_files_properties(${i18n_generated} PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON)
target_sources(quarn_i18n PRIVATE ${i18n_generated})
# Layers above include the generated headers; they must exist before those layers compile.
add_custom_target(quarn_i18n_headers DEPENDS ${i18n_generated})
