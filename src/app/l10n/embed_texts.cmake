# Turns the text tables of this folder into C++ sources at build time, so the program carries
# them and reads no file at run time. Run as:
#   cmake -DKIND=translations|messages -DINPUT=<json> -DOUTPUT=<file> [-DHEADER=<file>] -P embed_texts.cmake
# A duplicate key, an empty text or a row of the wrong shape stops the build.

cmake_minimum_required(VERSION 3.25)

function(cxx_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "u\"${text}\"" PARENT_SCOPE)
endfunction()

function(fail message)
  message(FATAL_ERROR "${INPUT}: ${message}")
endfunction()

# Sets <out> to the text at <path...> of <json>; stops on anything but a non-empty string.
function(get_text out json what)
  string(JSON type ERROR_VARIABLE err TYPE "${json}" ${ARGN})
  if(err OR NOT type STREQUAL "STRING")
    fail("${what}: expected a text")
  endif()
  string(JSON value GET "${json}" ${ARGN})
  if(value STREQUAL "")
    fail("${what}: empty text")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Writes only when the content changed, so an unchanged table rebuilds nothing.
function(write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}.tmp" "${content}")
  file(RENAME "${path}.tmp" "${path}")
endfunction()

file(READ "${INPUT}" document)
string(JSON count ERROR_VARIABLE err LENGTH "${document}")
if(err)
  fail("not a JSON array: ${err}")
endif()
string(JSON type TYPE "${document}")
if(NOT type STREQUAL "ARRAY")
  fail("not a JSON array")
endif()

get_filename_component(input_name "${INPUT}" NAME)
set(header_note "// Generated at build time from ${input_name}; edit that file, not this one.\n")

if(KIND STREQUAL "translations")
  set(rows "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON row GET "${document}" ${i})
      string(JSON row_type TYPE "${document}" ${i})
      string(JSON row_length ERROR_VARIABLE err LENGTH "${document}" ${i})
      if(NOT row_type STREQUAL "ARRAY" OR NOT row_length EQUAL 2)
        fail("row ${i}: expected [key, value]")
      endif()
      get_text(key "${row}" "row ${i} key" 0)
      get_text(value "${row}" "row ${i} value" 1)
      string(SHA1 id "${key}")
      if(DEFINED seen_${id})
        fail("row ${i}: duplicate key (first in row ${seen_${id}}): ${key}")
      endif()
      set(seen_${id} ${i})
      cxx_literal(k "${key}")
      cxx_literal(v "${value}")
      string(APPEND rows "    {${k}, ${v}},\n")
    endforeach()
  endif()
  write_if_changed("${OUTPUT}" "${header_note}
#include \"l10n/translation_table.h\"

namespace l10n::detail {

extern const char16_t* const translationRows[][2];
extern const qsizetype translationRowCount;

const char16_t* const translationRows[][2] = {
${rows}};
const qsizetype translationRowCount = ${count};

} // namespace l10n::detail
")

elseif(KIND STREQUAL "messages")
  set(reserved_names of installScope isSupported localeName isChinese)
  set(declarations "")
  set(definitions "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON row GET "${document}" ${i})
      get_text(name "${row}" "message ${i} name" name)
      if(NOT name MATCHES "^[a-z][A-Za-z0-9]*$")
        fail("message ${i}: \"${name}\" is not a getter name (lowerCamel)")
      endif()
      if(name IN_LIST reserved_names)
        fail("message ${i}: \"${name}\" is a member of AppLocalizations already")
      endif()
      if(DEFINED seen_${name})
        fail("message ${i}: duplicate name ${name}")
      endif()
      set(seen_${name} 1)
      string(JSON zh_type ERROR_VARIABLE err TYPE "${row}" zh)
      string(JSON en_type ERROR_VARIABLE err TYPE "${row}" en)
      if(zh_type STREQUAL "STRING" AND en_type STREQUAL "STRING")
        get_text(zh "${row}" "message ${name} zh" zh)
        get_text(en "${row}" "message ${name} en" en)
        cxx_literal(zl "${zh}")
        cxx_literal(el "${en}")
        string(REPLACE "\n" " " zc "${zh}")
        string(APPEND declarations "    // ${zc}\n    QString ${name}() const;\n")
        string(APPEND definitions
          "QString AppLocalizationsMessages::${name}() const\n{\n    return QString::fromUtf16(isChinese() ? ${zl} : ${el});\n}\n\n")
      elseif(zh_type STREQUAL "ARRAY" AND en_type STREQUAL "ARRAY")
        string(JSON zn LENGTH "${row}" zh)
        string(JSON en_n LENGTH "${row}" en)
        if(NOT zn EQUAL en_n OR zn EQUAL 0)
          fail("message ${name}: zh and en lists must be non-empty and of one length")
        endif()
        math(EXPR lastItem "${zn} - 1")
        set(zl "")
        set(el "")
        set(zc "")
        foreach(j RANGE ${lastItem})
          get_text(zh "${row}" "message ${name} zh ${j}" zh ${j})
          get_text(en "${row}" "message ${name} en ${j}" en ${j})
          cxx_literal(zq "${zh}")
          cxx_literal(eq "${en}")
          string(APPEND zl "            QString::fromUtf16(${zq}),\n")
          string(APPEND el "            QString::fromUtf16(${eq}),\n")
          if(j EQUAL 0)
            string(REPLACE "\n" " " zc "${zh}")
          endif()
        endforeach()
        string(APPEND declarations "    // ${zc} …\n    QStringList ${name}() const;\n")
        string(APPEND definitions
          "QStringList AppLocalizationsMessages::${name}() const\n{\n    if (isChinese())\n        return {\n${zl}        };\n    return {\n${el}    };\n}\n\n")
      else()
        fail("message ${name}: zh and en must both be texts or both be lists of texts")
      endif()
    endforeach()
  endif()
  write_if_changed("${HEADER}" "${header_note}
#pragma once

#include <QString>
#include <QStringList>

// One getter per message: the Chinese text in the Chinese set, the English text otherwise.
class AppLocalizationsMessages {
public:
    virtual ~AppLocalizationsMessages() = default;

${declarations}
protected:
    AppLocalizationsMessages() = default;
    virtual bool isChinese() const = 0;
};
")
  write_if_changed("${OUTPUT}" "${header_note}
#include \"l10n/app_localizations_messages.h\"

${definitions}")

else()
  message(FATAL_ERROR "KIND must be translations or messages")
endif()
