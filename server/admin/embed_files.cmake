# Turns text files into one C++ source that holds each file as a byte array, so the server carries
# them inside its binary. Run with -P:
#   cmake -DOUTPUT=<file.cpp> -DHEADER=<include path> -DNAMESPACE=<ns> -DFILES="<name>=<path>|..." -P
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
foreach(entry IN LISTS FILES)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} name)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "embedded file is empty: ${path}")
  endif()
  # Sixteen bytes a line keeps the generated file readable in a debugger (CMake's regular
  # expressions have no counted repetition, hence the spelled-out pattern).
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_pattern)
  string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")
  get_filename_component(file_name "${path}" NAME)
  string(APPEND body
    "// ${file_name}\n"
    "constexpr unsigned char ${name}_bytes[] = {\n    ${bytes}\n};\n"
    "}  // namespace\n\n"
    "std::string_view ${name}() {\n"
    "    return {reinterpret_cast<const char*>(${name}_bytes), sizeof ${name}_bytes};\n"
    "}\n\n"
    "namespace {\n")
endforeach()

# Built with APPEND into one quoted string: the semicolons of the C++ text must not split a list.
set(content "// Generated at build time from the files named below; edit those, not this file.\n")
string(APPEND content "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\nnamespace {\n")
string(APPEND content "${body}")
string(APPEND content "}  // namespace\n}  // namespace ${NAMESPACE}\n")

# Rewrite only on a change, so an unchanged page does not recompile the server.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
