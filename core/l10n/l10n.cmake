# SPDX-License-Identifier: GPL-3.0-or-later
# The message catalogues. Texts live in catalogues/app_<locale>.json (app_en.json is the template;
# see catalogues/README.md); qf_l10n_gen checks them and writes the typed catalogue classes.
#
# The one list of catalogues, in the order of the supported-locale list. A listed locale whose file
# does not exist yet shows the English texts (zh_TW: the Simplified ones) and the build says so.
set(QF_CATALOGUE_LOCALES en es ja tr ar id pt fr fil th he it ko da zh zh_TW)
set(_qf_l10n_dir ${CMAKE_CURRENT_LIST_DIR}/catalogues)
set(_qf_l10n_out ${CMAKE_BINARY_DIR}/generated/core/l10n)

# Re-run CMake when a catalogue file is added or removed.
file(GLOB _qf_catalogue_files CONFIGURE_DEPENDS ${_qf_l10n_dir}/app_*.json)

set(_qf_l10n_outputs
  ${_qf_l10n_out}/app_localizations.h
  ${_qf_l10n_out}/app_localizations_catalogues.h
  ${_qf_l10n_out}/app_localizations_index.cpp)
foreach(_locale ${QF_CATALOGUE_LOCALES})
  list(APPEND _qf_l10n_outputs ${_qf_l10n_out}/app_localizations_${_locale}.cpp)
endforeach()
list(JOIN QF_CATALOGUE_LOCALES "," _qf_locale_arg)

add_custom_command(
  OUTPUT ${_qf_l10n_outputs}
  # The generator may be built with the sanitizers; its exit leaks are of no interest here.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:qf_l10n_gen>
          --catalogues ${_qf_l10n_dir}
          --output ${_qf_l10n_out}
          --locales ${_qf_locale_arg}
          --parent zh_TW=zh
          --setting "downloadLink=${QF_WEBSITE_URL}#download"
  DEPENDS qf_l10n_gen ${_qf_catalogue_files}
  COMMENT "Checking the message catalogues and writing the catalogue classes"
  VERBATIM)

qf_target_units(quillfin_core
  FILES ${_qf_l10n_outputs}
  UNITS locale_tag app_localizations_lookup localization_scope)
set_source_files_properties(${_qf_l10n_outputs} PROPERTIES GENERATED ON SKIP_AUTOGEN ON)
